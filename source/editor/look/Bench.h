#pragma once

// The bench's look in one include: palette, fonts, drawing helpers and the station tables.
#include "Drawing.h"
#include "Fonts.h"
#include "GutsGlyphs.h"
#include "Palette.h"
#include "StationTables.h"
