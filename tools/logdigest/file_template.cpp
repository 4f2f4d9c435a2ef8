#include "file_template.h"

#include <string_view>

#include "text.h"

namespace logdigest {

namespace {

bool begins(std::string_view line, std::string_view keyword) {
    return line.substr(0, keyword.size()) == keyword;
}

enum class Part { kFirst, kHeader, kBody, kAfterBody, kFooter, kDone };

class TemplateReader {
  public:
    void line(std::string_view text) {
        switch (part_) {
            case Part::kFirst:
                if (!keyword(text)) {
                    result_.has_body = true;
                    result_.body = std::string(text);
                    part_ = Part::kDone;
                }
                if (part_ == Part::kHeader) result_.begins_with_header = true;
                break;
            case Part::kHeader:
                if (!keyword(text)) result_.header.emplace_back(text);
                break;
            case Part::kBody:
                result_.has_body = true;
                result_.body = std::string(text);
                part_ = Part::kAfterBody;
                break;
            case Part::kAfterBody:
                part_ = begins(text, "FOOTER") ? start_footer() : Part::kDone;
                break;
            case Part::kFooter:
                result_.footer.emplace_back(text);
                break;
            case Part::kDone:
                break;
        }
    }
    FileTemplate result() const { return result_; }

  private:
    // Where a keyword is expected: "HEADER" (first line only), "BODY" and
    // "FOOTER".
    bool keyword(std::string_view text) {
        if (part_ == Part::kFirst && begins(text, "HEADER")) {
            part_ = Part::kHeader;
        } else if (begins(text, "BODY")) {
            part_ = Part::kBody;
        } else if (begins(text, "FOOTER")) {
            part_ = start_footer();
        } else {
            return false;
        }
        return true;
    }
    Part start_footer() {
        result_.has_footer = true;
        return Part::kFooter;
    }

    Part part_ = Part::kFirst;
    FileTemplate result_;
};

}  // namespace

FileTemplate read_template(FILE* stream) {
    TemplateReader reader;
    vxtools::LineReader lines(stream);
    std::string_view line;
    while (lines.next(&line)) reader.line(line);
    return reader.result();
}

FileTemplate parse_template(const std::string& text) {
    FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!stream) return FileTemplate();
    FileTemplate result = read_template(stream);
    fclose(stream);
    return result;
}

}  // namespace logdigest
