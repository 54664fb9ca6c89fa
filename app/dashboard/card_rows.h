#pragma once
/** The card row builders: `CardSnapshot` -> `CardView` -> `CardData`, the
 *  way back for filtering, the in-place row edits, and the small list
 *  builders of the other models (chips, product tiles, lookup rows). */
#include "app/card_snapshot.h"
#include "app/dashboard/card_filters.h"
#include "app/dashboard/card_view.h"
#include "app/ui/row_records.h"
#include "service/db/records.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace parvelo {

class SqliteStore;

/** Avatar files already decoded, by path, each with the size and the
 *  modification time the file had when it was decoded: a sync pass builds
 *  every card's row again, and most avatar files have not changed since the
 *  last pass. */
class AvatarImageCache {
public:
    /** What `ui_image_from_file(path)` gives, decoding again only when the
     *  file's size or modification time changed (or it cannot be read). */
    [[nodiscard]] UiImage image(const std::string& path);
    /** Drops the files not asked for since the last call; once per pass. */
    void end_pass();
    /** Takes `other`'s files this cache does not hold, as asked for in this pass. */
    void take_from(AvatarImageCache&& other);

private:
    struct Entry {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        UiImage image;
        bool used = true;
    };
    std::unordered_map<std::string, Entry> entries_;
};

/** One row per view. */
[[nodiscard]] CardData build_card_tile(const CardView& view);
/** The same row written over `row`, every field, reusing its storage: a sync
 *  pass rewrites every card's row. With `avatars`, the avatar file is decoded
 *  through that cache. */
void assign_card_tile(CardData& row, const CardView& view, AvatarImageCache* avatars = nullptr);
/** The same, taking the view's texts instead of copying them. */
void assign_card_tile(CardData& row, CardView&& view, AvatarImageCache* avatars = nullptr);

/** The view of a row, for filtering: the card id and the last sync time are
 *  kept so that the sort and the way back to rows know each card. */
[[nodiscard]] CardView card_view_from_card_data(const CardData& row);
/** The same view written into `view`, reusing its storage (the filter pass
 *  refills one buffer per pass). Product references are not in a row; the
 *  caller sets them. */
void fill_card_view_from_card_data(CardView& view, const CardData& row);
/** Only the fields `filter_views` reads (search, filters, sorts, tiles); the
 *  note, links and ids are left as they are. */
void fill_filtered_fields_from_card_data(CardView& view, const CardData& row);

/** One view per snapshot (in order), with one wall-clock time for the whole
 *  list. Avatars are looked up in the local avatar cache. */
[[nodiscard]] std::vector<CardView> build_card_rows(const std::vector<CardSnapshot>& snapshots,
                                                     const std::string& store_slug,
                                                     std::chrono::system_clock::time_point now);
[[nodiscard]] std::vector<CardView> build_card_rows(const std::vector<CardSnapshot>& snapshots,
                                                     const std::string& store_slug,
                                                     std::chrono::system_clock::time_point now,
                                                     const AvatarFileLookup& avatar_file);

/** The avatar cache as one listing of its folder: the file of a user id
 *  only when the folder held it at the call, so a pass over every card asks
 *  the file system once instead of once per card. */
[[nodiscard]] AvatarFileLookup listed_avatar_files();

/** One `CardData` per view, in order. */
[[nodiscard]] std::vector<CardData> collect_card_data(const std::vector<CardView>& views);

/** One product chip per name; only the chip at `last_index` may carry the image. */
[[nodiscard]] std::vector<NameBadgeData> avatar_rows(const std::vector<std::string>& names, std::size_t last_index,
                                                     const std::optional<std::string>& image_url);

/** Rebuilds a row's chips and summary from product names. */
void set_product_badges(CardData& row, const std::vector<std::string>& names,
                        const std::optional<std::string>& image_url);
void set_product_badges_from_names(CardData& row, const std::vector<std::string>& names);

/** The names of a row's chips, in order. */
[[nodiscard]] std::vector<std::string> badge_names(const CardData& row);

/** The row's refresh flags and menu label for `status`; the one writer of them. */
void show_refresh_status(CardData& row, CardRefreshStatus status);
/** Whether `row` already shows `status` as `show_refresh_status` draws it. */
[[nodiscard]] bool shows_refresh_status(const CardData& row, CardRefreshStatus status);

/** Every row of the card gets the note text as typed, as the note it shows
 *  and the one its editor opens with; its "Missing note" badge goes. */
void set_card_note(std::vector<CardData>& rows, const std::string& card_id, const std::string& text);
/** The same on one row. */
void show_saved_note(CardData& row, const std::string& text);

/** Rows with a chip whose trimmed name equals `name` exactly. */
[[nodiscard]] std::vector<CardData> cards_with_product(const std::vector<CardData>& rows, const std::string& name);
/** Rows whose `recipient_name` equals `name` exactly. */
[[nodiscard]] std::vector<CardData> cards_of_recipient(const std::vector<CardData>& rows, const std::string& name);

/** The colour of the status chips and of "Show archived". */
inline constexpr Rgba status_chip_color{0x4a, 0x7c, 0xff, 255};

/** The six status chips, `selected` from the tab's status filter. */
[[nodiscard]] std::vector<StatusChipData> status_filter_rows(const std::set<std::string, std::less<>>& status_filter);

/** At most `limit` products, in the given order. */
[[nodiscard]] std::vector<ProductLookupData> product_lookup_rows(std::vector<Product> products, std::size_t limit);

/** What a product tile is made from: a stored product's id, name and image
 *  address (empty without an image). */
struct ProductTileSource {
    std::string product_id;
    std::string name;
    std::string image_url;
    bool operator==(const ProductTileSource&) const = default;
};

/** One source per product, in order. */
[[nodiscard]] std::vector<ProductTileSource> product_tile_sources(const std::vector<Product>& products);
/** The stored products' sources; empty when the store cannot list them. */
[[nodiscard]] std::vector<ProductTileSource> product_tile_sources(SqliteStore& store);

/** One tile per source, count 0. */
[[nodiscard]] std::vector<ProductTileData> plain_product_tiles(const std::vector<ProductTileSource>& sources);

/** Equal except for ASCII letter case. */
[[nodiscard]] bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace parvelo
