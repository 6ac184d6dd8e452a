// The separator as the user types it and the settings keep it: a tab written as \t and a
// backslash as \\, so that it stays one visible line.
#pragma once

#include <QString>
#include <optional>

namespace plaitrex {

// The most characters a separator may have.
constexpr int kLongestSeparator = 32;

QString EscapedSeparator(const QString& separator);

// The separator a typed or stored text stands for: \t a tab, \\ a backslash, any other
// character itself. Nothing for an empty text or one longer than kLongestSeparator characters.
std::optional<QString> UnescapedSeparator(const QString& text);

}  // namespace plaitrex
