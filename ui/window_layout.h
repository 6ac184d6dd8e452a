// What the window's building and its size rules share: the fonts its controls are drawn in,
// twips, and the measures of the controls that the size rules move.
#pragma once

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace plaitrex {

constexpr double kTwipsPerInch = 1440;

constexpr double kControlPoints = 8.25;
constexpr double kJoinButtonPoints = 9.75;
constexpr double kSmallestControlPoints = 7;

// Count displays, and the join button with its progress bar, as they are placed.
constexpr double kCountDisplayWidth = 495;
constexpr double kJoinButtonLeft = 6765;
constexpr double kJoinButtonWidth = 2970;
// The lists, as they are placed, right of their row numbers.
constexpr double kListLeft = 360;

inline QFont SansFont(double points = kControlPoints, bool bold = false) {
    QFont font = QApplication::font();
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

inline QFont FixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(kControlPoints);
    font.setStretch(QFont::Unstretched);  // set, so that it is not taken from the window
    return font;
}

}  // namespace plaitrex
