#!/usr/bin/env bash
# Renders the main window offscreen to a PNG from a small fixture, so anyone
# can look at the layout without a display or a configuration.
#   scripts/render-window.sh [out.png] [fixture.json]
# The settings_*.json fixtures open the settings dialog in each token state;
# cards.json shows every kind of card tile, one note editor and one menu open.
# products_view.json, products_empty.json and product_detail.json show the
# products screen and the product detail panel.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/window.png}"
fixture="${2:-app/ui/tests/fixtures/window.json}"
cmake --preset dev >/dev/null
cmake --build --preset dev --target parvelo_render_window
mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=offscreen build/dev/app/ui/parvelo_render_window "$fixture" "$out"
echo "$out"
