/*
 * Each limit passes its own key and range to ReadSetupWholeNumber and puts in the default only
 * when that returns nullopt.
 */
#include "settings/Report.Limits.h"

#include "settings/Utils.IOUtils.h"

std::int64_t TReportLimits::MemoryMB() {
    return TIOUtils::ReadSetupWholeNumber(MemoryKey, 1, 999999999).value_or(DefaultMemoryMB);
}

int TReportLimits::MaxPages() {
    // The upper bound of 999999999 fits a 32-bit int, so the cast loses nothing.
    return static_cast<int>(TIOUtils::ReadSetupWholeNumber(PagesKey, 1, 999999999).value_or(DefaultMaxPages));
}

std::size_t TReportLimits::MaxFilterValues() {
    return static_cast<std::size_t>(
        TIOUtils::ReadSetupWholeNumber(FilterValuesKey, 1, 999999999).value_or(DefaultMaxFilterValues));
}

// byDefault is returned as given, without the 1 to 1000000 check.
int TReportLimits::MaxAtOnce(int byDefault) {
    return static_cast<int>(TIOUtils::ReadSetupWholeNumber(AtOnceKey, 1, 1000000).value_or(byDefault));
}

int TReportLimits::MaxPerClient() {
    return static_cast<int>(TIOUtils::ReadSetupWholeNumber(PerClientKey, 1, 1000000).value_or(DefaultPerClient));
}
