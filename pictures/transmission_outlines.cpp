// The activity map: each transmission a rectangle over the waterfall, from its band's edges
// and from its start to its end, with its label beside the top left corner; a channel that
// heard nothing a dashed rectangle over the whole time. Drawn in white
// with a dark edge around the text, so both stand out on every colour of viridis.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "pictures/spectrum_picture.h"

namespace quarnel::pictures {

void SpectrumPicture::outlineTransmissions(const std::vector<TransmissionBox>& boxes,
                                           double durationSeconds) {
    auto* surface = static_cast<cairo_surface_t*>(surface_);
    if (surface == nullptr || boxes.empty() || !(durationSeconds > 0.0)) {
        return;
    }
    const PlotArea& plot = plot_;
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, plot.left, plot.top, plot.width, plot.height);
    cairo_clip(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 11);
    const auto yFor = [&](double seconds) {
        return plot.top + std::clamp(seconds / durationSeconds, 0.0, 1.0) * plot.height;
    };
    for (const TransmissionBox& box : boxes) {
        // At least three pixels either way, so a short blip stays visible.
        double left = std::floor(plot.xForFrequency(box.lowHz)) + 0.5;
        double right = std::floor(plot.xForFrequency(box.highHz)) + 0.5;
        double top = std::floor(yFor(box.startSeconds)) + 0.5;
        double bottom = std::floor(yFor(box.endSeconds)) + 0.5;
        right = std::max(right, left + 3.0);
        bottom = std::max(bottom, top + 3.0);
        cairo_set_line_width(cr, 1.0);
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        const double dashes[] = {4.0, 4.0};
        cairo_set_dash(cr, dashes, box.isQuietChannel ? 2 : 0, 0.0);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
        if (box.label.empty()) {
            continue;
        }
        cairo_move_to(cr, right + 3, top + 10);
        cairo_text_path(cr, box.label.c_str());
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke_preserve(cr);
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

} // namespace quarnel::pictures
