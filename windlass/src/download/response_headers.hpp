#pragma once
// What a transfer learns from the header lines of an answer: the final status, whether
// it was a redirect to follow, and the validators worth keeping. Internal to the
// download module.

#include <optional>
#include <string>
#include <string_view>

namespace windlass::download {

class ResponseHeaders {
  public:
    // Forgets everything, for a new request.
    void reset() { *this = ResponseHeaders(); }
    // One header line as libcurl hands it over, CR LF included.
    void on_line(std::string_view line);

    // The status of the last complete header block; 0 before one.
    long final_status() const { return final_status_; }
    // A final answer came: neither an interim one nor a redirect that libcurl follows.
    bool answered() const {
        return final_status_ >= 200 &&
               !(final_status_ >= 300 && final_status_ < 400 && final_location_);
    }
    std::optional<std::string>& etag() { return etag_; }
    std::optional<std::string>& last_modified() { return last_modified_; }

  private:
    long status_ = 0;
    long final_status_ = 0;
    bool location_ = false;
    bool final_location_ = false;
    bool in_block_ = false;
    std::optional<std::string> etag_;
    std::optional<std::string> last_modified_;
};

// Visible ASCII, spaces and tabs: the header values worth keeping as validators.
bool is_plain_header_value(std::string_view value);

// True for validator values that could not go on the wire as they are.
bool has_forbidden_header_char(std::string_view value);

}  // namespace windlass::download
