/*
 * Answers clicks on the products screen: it changes the view state, fills the detail panel from
 * the store, opens links and uploads a product picture. A tile click finds its product by name and
 * fills the panel; later clicks bring only a product id, so the link handlers read the product
 * from the store again. An upload passes from the file dialog on the UI thread to a job thread and
 * back through `post_to_ui`. The selected unit lives both in the tab state and in the window, and
 * `clear_unit_selection` resets the two together.
 */
#include "app/dashboard/products/product_detail_handlers.h"

#include "common/log/log_line.h"
#include "app/dashboard/cards/card_link_handlers.h"

#include "app/dashboard/background_job.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/list_rows.h"
#include "app/dashboard/new_client_work.h"
#include "app/dashboard/products/serial_units.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"
#include "common/text/debug_quote.h"
#include "common/text/trim.h"
#include "integrations/github/branch_stores.h"
#include "integrations/github/issue_bodies.h"
#include "integrations/github/issues_client.h"
#include "service/db/sqlite_store.h"

#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

namespace parvelo {
namespace {

// Display text only: issue 12 shows as this prefix followed by 12. The address itself is built in
// `product_issue_page` from the client's owner and repo, so the two must name the same repository.
constexpr std::string_view product_detail_issue_prefix = "Kestrova/ulvane-outgoing#";

/** Hands the answer of one open-file dialog to its caller once, then goes
 *  with the dialog. */
class ImageDialogAnswer : public QObject {
    Q_OBJECT
public:
    // The dialog is also the QObject parent, so this object is deleted with it and the raw
    // `dialog_` pointer needs no check of its own.
    ImageDialogAnswer(QObject* dialog, std::function<void(std::optional<std::filesystem::path>)> chosen)
        : QObject(dialog), dialog_(dialog), chosen_(std::move(chosen)) {}

public slots:
    void accepted() {
        const QUrl file = dialog_->property("selectedFile").toUrl();
        // A selection that is not a local file is reported as none, just like a cancel.
        finish(file.isLocalFile() ? std::optional(std::filesystem::path(file.toLocalFile().toStdString()))
                                  : std::nullopt);
    }
    void rejected() { finish(std::nullopt); }

private:
    void finish(std::optional<std::filesystem::path> file) {
        // The callback is moved out before it is called, so a second signal finds an empty
        // function and calls nothing.
        if (auto chosen = std::exchange(chosen_, {})) chosen(std::move(file));
        // Deletion waits for the event loop, because this runs inside a signal the dialog is still
        // emitting.
        dialog_->deleteLater();
    }

    QObject* dialog_;
    std::function<void(std::optional<std::filesystem::path>)> chosen_;
};

// Does not wait for the user. When no dialog can be made, `chosen` gets none before this returns;
// otherwise `ImageDialogAnswer` calls it later, so what the callback captures must outlive this
// call.
void choose_with_file_dialog(QPointer<MainWindow> window,
                             std::function<void(std::optional<std::filesystem::path>)> chosen) {
    QQuickWindow* view = usable_window(window) ? window->quick_window() : nullptr;
    QQmlEngine* engine = view != nullptr ? qmlEngine(view) : nullptr;
    if (engine == nullptr) {
        chosen(std::nullopt);
        return;
    }
    QQmlComponent component(engine);
    component.setData(R"qml(import QtQuick.Dialogs
FileDialog {
    title: "Select product image"
    nameFilters: ["Images (*.jpg *.jpeg *.png *.webp)"]
    fileMode: FileDialog.OpenFile
})qml",
                      QUrl());
    // The created object belongs to the caller and outlives the local component; `setParent` below
    // gives it its owner.
    QObject* dialog = component.create();
    if (dialog == nullptr) {
        log_parts("[upload_product_image_clicked] no file dialog: ", component.errorString().toStdString());
        chosen(std::nullopt);
        return;
    }
    // The window owns the dialog until it answers, so an unanswered one goes
    // with it; the toolkit's own (non-native) dialog also needs it as its
    // window, and fails to open without one.
    dialog->setParent(view);
    dialog->setProperty("parentWindow", QVariant::fromValue(static_cast<QWindow*>(view)));
    auto* answer = new ImageDialogAnswer(dialog, std::move(chosen));
    // The dialog comes from QML and is known here only as a QObject, so its signals are connected
    // by name at run time. That is why the answer class needs `Q_OBJECT` and the moc include at
    // the end. Both connections are made before `open`, so no answer is missed.
    QObject::connect(dialog, SIGNAL(accepted()), answer, SLOT(accepted()));
    QObject::connect(dialog, SIGNAL(rejected()), answer, SLOT(rejected()));
    QMetaObject::invokeMethod(dialog, "open");
}

std::optional<Product> stored_product(DashboardContext& context, const std::string& product_id) {
    const auto current = context.current_client();
    if (!current->store) return std::nullopt;
    auto product = current->store->get_product(product_id);
    // Two layers: the outer test catches a failed lookup, the inner one an id the store does not
    // hold. Callers see both as no product.
    if (!product || !*product) return std::nullopt;
    return std::move(**product);
}

void show_product_picture(MainWindow& window, const std::optional<std::string>& image_url) {
    // Set apart from the picture itself: an address that is present but not https still counts as
    // an image, while the frame gets an empty `UiImage`. An empty string counts as no image.
    const bool has_image = image_url && !image_url->empty();
    window.set_product_detail_has_image(has_image);
    // Only an https picture is fetched; anything else leaves the frame's fill.
    window.set_product_detail_image(has_image && is_https_link(*image_url) ? UiImage{*image_url, false} : UiImage{});
}

// The caller must have checked the window, which is used here without a test.
void show_product_detail(DashboardContext& context, SqliteStore& store, const Product& product) {
    MainWindow& window = *context.window;
    // A tile opens its group afresh, without the unit of an earlier visit.
    clear_unit_selection(context);
    window.set_product_detail_name(product.name);
    window.set_product_detail_id(product.product_id);
    show_product_picture(window, product.image_url);
    window.set_product_detail_shopify_url(product.shopify_product_url.value_or(""));
    window.set_product_detail_issue_ref(
        product.github_issue_number ? std::string(product_detail_issue_prefix) + std::to_string(*product.github_issue_number)
                                    : std::string());
    auto units = store.list_serial_instances(product.product_id);
    // A failed read of the units shows the panel with an empty list instead of keeping it shut.
    show_detail_units(context, units ? serial_unit_rows(*units) : std::vector<SerialUnitData>{});
    // Opened last, once every field holds the new product's values, so the panel never appears
    // with those of the previous one.
    window.set_product_detail_open(true);
}

// A click that opens nothing says so in the window, not only in the log.
void open_link(DashboardContext& context, const std::string& url, const char* handler) {
    // The check comes before the opener is reached, so a stored address of another kind goes no
    // further than the log and a toast.
    if (!is_https_link(url)) {
        log_parts('[', handler, "] not an https address, not opened: ", debug_quote(url));
        show_status_toast(context.window, std::string(refused_link_text), {.is_error = true}, context.toast_timer);
        return;
    }
    if (auto opened = link_opener_of(context).open(url); !opened) {
        log_parts('[', handler, "] the system could not open ", debug_quote(url), ": ", opened.error());
        show_status_toast(context.window, std::string(unopened_link_text), {.is_error = true}, context.toast_timer);
    }
}

std::optional<std::vector<unsigned char>> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. An empty file gives an empty vector, not none.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

bool is_https_link(const std::string& url) { return safe_https_address(url).has_value() && url.starts_with("https://"); }

std::string product_issue_page(std::int64_t issue_number) {
    return "https://github.com/" + std::string(GhIssuesClient::owner) + "/" + std::string(GhIssuesClient::repo) +
           "/issues/" + std::to_string(issue_number);
}

void clear_unit_selection(DashboardContext& context) {
    // Resets the "Product Shipped" tab whichever tab is current, and does so before the window
    // check, so the state is cleared even when the window is gone.
    context.state.tabs[static_cast<std::size_t>(ViewMode::ByProductShipped)].selected_unit.reset();
    if (!usable_window(context.window)) return;
    context.window->set_selected_group_index(-1);
    context.window->set_selected_group_key("");
}

void close_product_detail(DashboardContext& context) {
    clear_unit_selection(context);
    if (usable_window(context.window)) context.window->set_product_detail_open(false);
}

void handle_group_tile_clicked(DashboardContext& context, const std::string& key) {
    context.state.set_selected_id(key);
    if (!usable_window(context.window)) return;
    // Every tab gets this far; the steps below, which open the detail panel, are for the "Product
    // Shipped" tab alone.
    apply_filters(context);
    if (context.state.current_tab != ViewMode::ByProductShipped) return;
    const auto current = context.current_client();
    if (!current->store) return;
    const auto products = current->store->list_products();
    if (!products) return;
    // The tile's key is matched against product names, not ids. Outer spaces and ASCII case are
    // ignored, so " Blue Mug" finds "blue mug", but other letters must agree exactly. With two
    // equal names the first in the store's order wins.
    const auto wanted = trim_unicode_space(key);
    const auto found = std::find_if(products->begin(), products->end(), [&](const Product& product) {
        return equal_ignoring_ascii_case(trim_unicode_space(product.name), wanted);
    });
    if (found == products->end()) return;
    show_product_detail(context, *current->store, *found);
}

void handle_show_product_cards(DashboardContext& context, const std::string& product_id, const std::string& serial_id) {
    // The narrowing is the tab's view state: a sync or any other filter pass
    // keeps it while the unit stays selected. Each unit narrows the whole
    // group, never only the cards of the unit chosen before it.
    auto& unit = context.state.current_tab_state().selected_unit;
    // An empty serial id means no unit, which brings back the cards of the whole group.
    if (serial_id.empty()) {
        unit.reset();
    } else {
        unit = SelectedUnit{product_id, serial_id};
    }
    if (!usable_window(context.window)) return;
    // Must follow the change of `selected_unit`, since the new narrowing shows only after a filter
    // pass.
    apply_filters(context);
}

void handle_open_product_issue(DashboardContext& context, const std::string& product_id) {
    const auto product = stored_product(context, product_id);
    // A number of zero or below is treated like a missing one, so no address is built from it.
    if (!product || !product->github_issue_number || *product->github_issue_number <= 0) return;
    open_link(context, product_issue_page(*product->github_issue_number), "open_product_issue");
}

void handle_open_product_page(DashboardContext& context, const std::string& product_id) {
    const auto product = stored_product(context, product_id);
    if (!product || !product->shopify_product_url) return;
    open_link(context, *product->shopify_product_url, "open_product_page");
}

void handle_archive_product(const std::string& product_id) {
    log_parts("[product] Archive requested for product_id=", product_id, " (not yet implemented)");
}

void handle_upload_product_image_clicked(DashboardContext& context, const ProductDetailServices& services,
                                         const std::string& product_id) {
    if (!usable_window(context.window)) return;
    // When the service is set, the conditional yields a copy of it, otherwise a wrapper around the
    // built-in dialog. Either is a temporary that the const reference keeps alive to the end of
    // this function.
    const auto& choose = services.choose_image ? services.choose_image : ImageChooser(choose_with_file_dialog);
    // The answer may come long after this call returned, so services and id are copied and the
    // context is held weakly: an open dialog does not keep the context alive. A cancel starts no
    // job.
    choose(context.window, [weak = context.weak_from_this(), services, product_id](std::optional<std::filesystem::path> file) {
        auto shared = weak.lock();
        if (!shared || !file) return;
        upload_product_image_job(*shared, services, product_id, std::move(*file));
    });
}

void upload_product_image_job(DashboardContext& context, const ProductDetailServices& services,
                              std::string product_id, std::filesystem::path file) {
    // Everything the job needs from the context is captured here on the UI thread; the job itself
    // reaches the UI only through `link`.
    const auto current = context.current_client();
    start_job(context, JobKind::ProductImageUpload, [link = job_link(context), store = current->store, locate = services.locate_gh,
               gh = gh_options_of(*current), product_id = std::move(product_id), file = std::move(file)] {
        // Captures `link` by reference, which holds because it is called only within this job's
        // body; the inner callback captures nothing.
        const auto failed = [&link] {
            post_to_ui(link, [](DashboardContext& ui) {
                show_status_toast(ui.window, std::string(image_upload_failed_text), {.is_error = true}, ui.toast_timer);
            });
        };
        const auto bytes = read_file(file);
        if (!bytes) {
            log_parts("Failed to read image file: ", debug_quote(file.string()));
            return;
        }
        // Tested before `gh` is run, so no picture is uploaded without a store to record its
        // address in.
        if (!store) return;
        auto runner = gh_runner_of(locate, gh);
        if (!runner) {
            log_parts("ProductImagesBranchClient init failed: ", gh_not_found_text);
            failed();
            return;
        }
        const ProductImagesBranchClient images(*runner);
        // Comes first because the SHA lookup and the upload both work on this branch.
        if (auto ensured = images.ensure_product_images_branch(); !ensured) {
            log_parts("Failed to ensure product-images branch: ", ensured.error());
            failed();
            return;
        }
        // GitHub replaces an existing file only when given its current SHA. A failed lookup is
        // passed on as none, like a first upload, and the upload's own result then decides.
        const auto sha = images.get_product_image_sha(product_id);
        const auto uploaded = images.upload_product_image(product_id, *bytes, sha ? *sha : std::optional<std::string>());
        if (!uploaded) {
            log_parts("Image upload failed: ", uploaded.error());
            failed();
            return;
        }
        const std::string url = ProductImagesBranchClient::product_image_url(product_id);
        // The product is read only now, so edits stored while the upload ran are kept and just
        // `image_url` changes. If the product is gone, the record is skipped and the uploaded
        // picture stays.
        if (auto product = store->get_product(product_id); product && *product) {
            Product changed = **product;
            changed.image_url = url;
            // A failed write is only logged; the issue body is still updated, so the address is
            // recorded there.
            if (!store->upsert_product(changed)) log_parts("[upload_product_image_job] image_url not stored");
            if (changed.github_issue_number) {
                // The edit replaces the whole body, so the shop address has to be carried over or
                // it would be lost from the issue.
                ProductIssueBody body;
                body.product_id = changed.product_id;
                body.image_url = url;
                body.shopify_product_url = changed.shopify_product_url;
                const GhIssuesClient issues(*runner);
                if (auto edited = issues.edit_issue_body(*changed.github_issue_number, render_issue_body(to_json(body)));
                    !edited) {
                    log_parts("Failed to update product issue body: ", edited.error().debug_text());
                }
            }
        }
        // Reached once the upload succeeded, even if the store or the issue edit failed.
        post_to_ui(link, [product_id, url](DashboardContext& ui) {
            if (!usable_window(ui.window)) return;
            refresh_products_grid(ui);
            MainWindow& window = *ui.window;
            // The user may have moved on: if the upload was for product A and the panel now shows
            // B, only the grid is refreshed and B's picture stays.
            if (window.get_product_detail_id() == product_id) show_product_picture(window, url);
        });
    });
}

void register_product_detail_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                      ProductDetailServices services) {
    auto c = context;
    // One constant copy of the services, shared with the upload handler, so it lasts as long as
    // that handler does.
    auto s = std::make_shared<const ProductDetailServices>(std::move(services));
    window.on_group_tile_clicked([c](std::string key) { handle_group_tile_clicked(*c, key); });
    window.on_show_product_cards(
        [c](std::string product_id, std::string serial) { handle_show_product_cards(*c, product_id, serial); });
    window.on_open_product_issue([c](std::string product_id) { handle_open_product_issue(*c, product_id); });
    window.on_open_product_page([c](std::string product_id) { handle_open_product_page(*c, product_id); });
    window.on_archive_product([](std::string product_id) { handle_archive_product(product_id); });
    window.on_upload_product_image_clicked(
        [c, s](std::string product_id) { handle_upload_product_image_clicked(*c, *s, product_id); });
}

}  // namespace parvelo

#include "product_detail_handlers.moc"
