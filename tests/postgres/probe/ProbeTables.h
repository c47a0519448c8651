#pragma once

#include <QString>

// The fault probe's two tables, as its workstations and its checks name them.
namespace probe {

// Counters: Num (1..kCounterCount, the primary key), Value (starts at 0).
inline const QString kCounters = QStringLiteral("probe_counters.DB");
// Marked rows: Mark (text, no unique index, so that a row saved twice shows), Worker.
inline const QString kMarks = QStringLiteral("probe_marks.DB");
constexpr int kCounterCount = 3;

}  // namespace probe
