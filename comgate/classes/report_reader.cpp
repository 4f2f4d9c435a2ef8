// The report reader: a job report, copied into an anonymous temporary
// file, read line by line.
#include <cstring>

#include "classes.h"
#include "object.h"

namespace comgate {

namespace {

// A line comes in pieces of at most this many bytes.
constexpr int kLineBuffer = 512;

class ReportReader final : public Object<Iqmt_report_reader>, public ReportTarget {
  public:
    ReportReader() : Object("Iqmt_report_reader") {}
    ~ReportReader() override { close(); }

    // A file the reader still holds is closed (and so deleted) when a new
    // one comes, rather than left open for the process's life.
    void take_file(FILE* file) override {
        close();
        file_ = file;
    }

    HRESULT get_private_handle(LONG* value) override {
        if (value == nullptr) return E_POINTER;
        *value = number_;
        return S_OK;
    }

    // 1 when a line came back in pLine, 0 (and a null line) at the end.
    HRESULT read_line(VARIANT* line, LONG* got_line) override {
        if (line == nullptr || got_line == nullptr) return E_POINTER;
        comgate_variant_init(line);
        set_bstr(line, nullptr);
        *got_line = 0;
        if (file_ == nullptr) return S_OK;
        char buffer[kLineBuffer] = {};
        if (std::fgets(buffer, sizeof buffer, file_) == nullptr) return S_OK;
        // fgets stops at a NUL byte it cannot report: take what it wrote.
        size_t length = std::strlen(buffer);
        if (length > 0 && buffer[length - 1] == '\n') --length;
        set_bstr(line, new_bstr(std::string_view(buffer, length)));
        *got_line = 1;
        return S_OK;
    }

    HRESULT close() override {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
        return S_OK;
    }

    HRESULT rewind() override {
        if (file_ != nullptr) std::rewind(file_);
        return S_OK;
    }

  private:
    FILE* file_ = nullptr;
    const LONG number_ = next_object_number();
};

}  // namespace

Iqmt_report_reader* make_report_reader() {
    return new ReportReader();
}

}  // namespace comgate
