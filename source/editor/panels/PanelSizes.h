#pragma once

/** Design sizes of the bench's panels, computed from the station tables and the widgets' type so the
    bench reserves each panel's place at its true size. */
namespace hx::bench::panel_sizes
{
/** Knob rows of the all-six cards: the most any station needs. */
int cardKnobRows();
/** The all-six view's width: its widest card gets a knob gap of exactly 7 pixels. */
int allSixDesignWidth();
/** The detail plate's height for the station with the most knob rows. */
int detailPlateDesignHeight();
/** The footer's height when expanded (30 when collapsed). */
int footerExpandedHeight();
inline constexpr int footerCollapsedHeight = 30;
} // namespace hx::bench::panel_sizes
