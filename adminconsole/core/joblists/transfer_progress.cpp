#include "core/joblists/transfer_progress.h"

#include <algorithm>

#include "core/joblists/detail_doc.h"
#include "core/shell/display_formats.h"

namespace {

// Below this a byte count is the bar's range itself.
constexpr int64_t kBarLimit = 2147483646;
// The first unit a larger count is shown in.
constexpr int64_t kFirstUnit = 10000;
constexpr int64_t kIntLimit = int64_t{1} << 31;

int64_t NonNegative(const CString& text) {
    return std::max<int64_t>(CStringToInt64(text), 0);
}

template <typename Values>
auto ValueAt(const Values& values, size_t index) -> typename Values::value_type {
    return index < values.size() ? values[index] : typename Values::value_type{};
}

CString Whole(double percent) {
    return CString::Format("%d%%", static_cast<int>(percent));
}

}  // namespace

double ProgressPercent(double done, double total) {
    if (total <= 0) return 0;
    return std::min(done * 100 / total, 100.0);
}

CString StreamStateWord(int state) {
    static const char* const kWords[] = {"Idle", "Working", "Completed", "Failed"};
    if (state < 0 || state > 3) return "Unknown";
    return kWords[state];
}

std::vector<CString> StreamStateWords() {
    std::vector<CString> words;
    for (int state = -1; state <= 3; ++state) words.push_back(StreamStateWord(state));
    return words;
}

ByteBar ByteBarFor(int64_t done, int64_t total) {
    ByteBar bar;
    if (total >= kBarLimit) {
        bar.unit = kFirstUnit;
        while (total / bar.unit >= kIntLimit) bar.unit *= 10;
    }
    bar.range = static_cast<int>(total / bar.unit);
    bar.position = static_cast<int>(std::min(done, total) / bar.unit);
    return bar;
}

TransferProgress TransferProgressOf(const CDetailDoc& record) {
    TransferProgress progress;
    // The total is counted when the job plans its transfer; a file that
    // grows before it is sent makes the bytes sent pass it. The figures
    // shown never have more done than the total.
    const int64_t done = NonNegative(record.m_bytesTransferred);
    const int64_t total = std::max(NonNegative(record.m_bytesToTransfer), done);
    progress.bytesLine = CString::Format("Total %s out of %s", FormatByteSize(done).c_str(),
                                         FormatByteSize(total).c_str());
    progress.bytesBar = ByteBarFor(done, total);
    progress.bytesPercent =
        Whole(ProgressPercent(static_cast<double>(done), static_cast<double>(total)));
    progress.filesLine =
        CString::Format("Total %d files out of %d", record.m_transferredFiles,
                        std::max(record.m_sourceFilesToReplicate, record.m_transferredFiles));
    const double files =
        ProgressPercent(record.m_transferredFiles, record.m_sourceFilesToReplicate);
    progress.filesPosition = static_cast<int>(files);
    progress.filesPercent = Whole(files);
    const int streams = std::max(record.m_actualStreams, 0);
    progress.titleLine = CString::Format("Number of concurrent transfers %d", streams);
    progress.rows.reserve(static_cast<size_t>(streams));
    for (size_t i = 0; i < static_cast<size_t>(streams); ++i) {
        const int perStream = ValueAt(record.m_filesPerStream, i);
        const int copied = ValueAt(record.m_copiedFilesPerStream, i);
        const int failed = ValueAt(record.m_failedFilesPerStream, i);
        TransferStreamRow row;
        row.number = CString::Format("%d", static_cast<int>(i) + 1);
        row.state = StreamStateWord(ValueAt(record.m_streamStates, i));
        row.files = CString::Format("%d", perStream);
        row.currentFile = ValueAt(record.m_sourceFileNames, i);
        row.copied = CString::Format("%d", copied);
        row.failed = CString::Format("%d", failed);
        row.percent = CString::Format(
            "%4.0f%%", ProgressPercent(static_cast<double>(copied) + failed, perStream));
        progress.rows.push_back(std::move(row));
    }
    return progress;
}
