#include "base/version_write.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/datetime.hpp"
#include "json/sha1_hex.hpp"
#include "json/write.hpp"

namespace windlass::base {
namespace {

using json::JsonPathSegment;

// Collects the bytes of the value being written and hands them to the sink
// whenever the path changes, so that a refusal is charged to the value whose
// bytes were refused. Below a "leaf" step the path no longer changes: the whole
// subtree is charged to that step.
class Writer {
  public:
    explicit Writer(json::ByteSink& sink) : sink_(sink) {}

    void raw(char c) { pending_.push_back(c); }
    void raw(std::string_view bytes) { pending_.append(bytes); }
    void text(std::string_view value) { json::append_json_string(pending_, value); }
    void u32(std::uint32_t value) { json::append_u64(pending_, value); }
    void null() { pending_.append("null"); }

    void date(const json::DateTime& value) {
        pending_.push_back('"');
        json::append_rfc3339(pending_, value);
        pending_.push_back('"');
    }

    void sha1(const json::Sha1Digest& value) {
        pending_.push_back('"');
        json::append_sha1_hex(pending_, value);
        pending_.push_back('"');
    }

    enum class Step : std::uint8_t { Silent, Tracked, Leaf };

    void enter(JsonPathSegment segment, bool leaf) {
        if (frozen_ > 0) {
            steps_.push_back(Step::Silent);
            return;
        }
        hand_over();
        path_.push_back(std::move(segment));
        if (leaf) ++frozen_;
        steps_.push_back(leaf ? Step::Leaf : Step::Tracked);
    }

    void leave() {
        Step step = steps_.back();
        steps_.pop_back();
        if (step == Step::Silent) return;
        hand_over();
        if (step == Step::Leaf) --frozen_;
        path_.pop_back();
    }

    // Keeps the bytes held back small inside a long untracked stretch.
    void spill() {
        if (pending_.size() >= kSpill) hand_over();
    }

    bool failed() const { return error_.has_value(); }

    std::expected<void, json::JsonPathError> finish() {
        hand_over();
        if (error_) return std::unexpected(std::move(*error_));
        return {};
    }

  private:
    static constexpr std::size_t kSpill = 4096;

    void hand_over() {
        if (!error_ && !pending_.empty()) {
            auto written = sink_.write(pending_);
            if (!written)
                error_ = json::JsonPathError{path_, json::Error(std::move(written.error()))};
        }
        pending_.clear();
    }

    json::ByteSink& sink_;
    std::string pending_;
    std::vector<JsonPathSegment> path_;
    std::vector<Step> steps_;
    unsigned frozen_ = 0;
    std::optional<json::JsonPathError> error_;
};

// The members of one object: separators, keys and the path step of each.
class Members {
  public:
    explicit Members(Writer& w) : w_(w) {}

    template <class F>
    void add(std::string_view key, F&& value, bool leaf = false) {
        if (w_.failed()) return;
        w_.enter(JsonPathSegment::Key(std::string(key)), leaf);
        if (!first_) w_.raw(',');
        first_ = false;
        w_.text(key);
        w_.raw(':');
        value();
        w_.leave();
    }

  private:
    Writer& w_;
    bool first_ = true;
};

template <class F>
void object(Writer& w, F&& members) {
    w.raw('{');
    Members m(w);
    members(m);
    w.raw('}');
}

template <class V, class F>
void map(Writer& w, const json::StringMap<V>& entries, F&& value) {
    object(w, [&](Members& m) {
        for (const auto& [key, entry] : entries)
            m.add(key, [&] { value(entry); });
    });
}

template <class V, class F>
void list(Writer& w, const std::vector<V>& elements, F&& value) {
    w.raw('[');
    for (std::size_t i = 0; i < elements.size() && !w.failed(); ++i) {
        w.enter(JsonPathSegment::Index(i), false);
        if (i != 0) w.raw(',');
        value(elements[i]);
        w.leave();
        w.spill();
    }
    w.raw(']');
}

template <class V, class F>
void text_or_null(Writer& w, const std::optional<V>& value, F&& write) {
    if (value) {
        write(*value);
    } else {
        w.null();
    }
}

void optional_text(Writer& w, const std::optional<std::string>& value) {
    text_or_null(w, value, [&](const std::string& v) { w.text(v); });
}

// The members of a Download, also where it is flattened into its parent.
void download_members(Writer& w, Members& m, const json::Download& d) {
    m.add("url", [&] { w.text(d.url); });
    m.add("size", [&] { text_or_null(w, d.size, [&](std::uint32_t v) { w.u32(v); }); });
    m.add("sha1", [&] { text_or_null(w, d.sha1, [&](const json::Sha1Digest& v) { w.sha1(v); }); });
}

void download(Writer& w, const json::Download& d) {
    object(w, [&](Members& m) { download_members(w, m, d); });
}

void library_download(Writer& w, const VersionLibraryDownload& d) {
    object(w, [&](Members& m) {
        m.add("path", [&] { optional_text(w, d.path); });
        download_members(w, m, d.download);
    });
}

void rule(Writer& w, const Rule& r) {
    object(w, [&](Members& m) {
        m.add("action", [&] { w.text(r.action == RuleAction::Allow ? "allow" : "disallow"); });
        m.add("os", [&] {
            object(w, [&](Members& os) {
                os.add("name", [&] { optional_text(w, r.os.name); });
                os.add("arch", [&] { optional_text(w, r.os.arch); });
                os.add("version", [&] {
                    text_or_null(w, r.os.version,
                                 [&](const json::Regex& v) { w.text(v.source()); });
                });
            });
        });
        m.add("features",
              [&] { map(w, r.features, [&](bool on) { w.raw(on ? "true" : "false"); }); });
    });
}

void rules(Writer& w, const std::vector<Rule>& list_of_rules) {
    list(w, list_of_rules, [&](const Rule& r) { rule(w, r); });
}

void library(Writer& w, const VersionLibrary& lib) {
    object(w, [&](Members& m) {
        m.add("name", [&] { w.text(lib.name.as_str()); });
        const VersionLibraryDownloads& downloads = lib.downloads;
        if (downloads.artifact || !downloads.classifiers.empty()) {
            m.add("downloads", [&] {
                object(w, [&](Members& d) {
                    if (downloads.artifact) {
                        d.add(
                            "artifact", [&] { library_download(w, *downloads.artifact); }, true);
                    }
                    if (!downloads.classifiers.empty()) {
                        d.add("classifiers", [&] {
                            map(w, downloads.classifiers,
                                [&](const VersionLibraryDownload& c) { library_download(w, c); });
                        });
                    }
                });
            });
        }
        if (lib.natives) {
            m.add(
                "natives", [&] { map(w, *lib.natives, [&](const std::string& c) { w.text(c); }); },
                true);
        }
        if (lib.rules)
            m.add(
                "rules", [&] { rules(w, *lib.rules); }, true);
        if (lib.url) m.add("url", [&] { w.text(*lib.url); });
    });
}

void argument(Writer& w, const VersionArgument& arg) {
    if (const std::string* plain = arg.plain()) {
        w.text(*plain);
        return;
    }
    const VersionConditionalArgument& conditional = *arg.conditional();
    object(w, [&](Members& m) {
        m.add("value", [&] {
            if (const std::string* single = conditional.value.single()) {
                w.text(*single);
            } else {
                list(w, *conditional.value.vec(), [&](const std::string& v) { w.text(v); });
            }
        });
        m.add("rules", [&] {
            text_or_null(w, conditional.rules, [&](const std::vector<Rule>& r) { rules(w, r); });
        });
    });
}

void arguments(Writer& w, const VersionArguments& args) {
    object(w, [&](Members& m) {
        auto one_list = [&](std::string_view key, const std::vector<VersionArgument>& values) {
            if (values.empty()) return;
            m.add(key, [&] { list(w, values, [&](const VersionArgument& a) { argument(w, a); }); });
        };
        one_list("game", args.game);
        one_list("jvm", args.jvm);
    });
}

void logging(Writer& w, const VersionLogging& l) {
    object(w, [&](Members& m) {
        m.add("type", [&] { w.text("log4j2-xml"); });
        m.add("argument", [&] { w.text(l.argument); });
        m.add("file", [&] {
            object(w, [&](Members& f) {
                f.add("id", [&] { w.text(l.file.id); });
                download_members(w, f, l.file.download);
            });
        });
    });
}

std::string_view type_text(VersionType type) {
    switch (type) {
        case VersionType::Release:
            return "release";
        case VersionType::Snapshot:
            return "snapshot";
        case VersionType::OldBeta:
            return "old_beta";
        case VersionType::OldAlpha:
            return "old_alpha";
    }
    return "release";
}

void metadata(Writer& w, const VersionMetadata& v) {
    object(w, [&](Members& m) {
        auto text = [&](std::string_view key, const std::optional<std::string>& value) {
            if (value) m.add(key, [&] { w.text(*value); });
        };
        auto number = [&](std::string_view key, const std::optional<std::uint32_t>& value) {
            if (value) m.add(key, [&] { w.u32(*value); });
        };
        auto date = [&](std::string_view key, const std::optional<json::DateTime>& value) {
            if (value) m.add(key, [&] { w.date(*value); });
        };

        m.add("id", [&] { w.text(v.id); });
        if (v.type) m.add("type", [&] { w.text(type_text(*v.type)); });
        date("time", v.time);
        date("releaseTime", v.release_time);
        text("inheritsFrom", v.inherits_from);
        number("minimumLauncherVersion", v.minimum_launcher_version);
        if (v.java_version) {
            m.add(
                "javaVersion",
                [&] {
                    object(w, [&](Members& j) {
                        j.add("component", [&] { optional_text(w, v.java_version->component); });
                        j.add("majorVersion", [&] { w.u32(v.java_version->major_version); });
                    });
                },
                true);
        }
        if (v.asset_index) {
            m.add(
                "assetIndex",
                [&] {
                    object(w, [&](Members& a) {
                        a.add("id", [&] { w.text(v.asset_index->id); });
                        a.add("totalSize", [&] { w.u32(v.asset_index->total_size); });
                        download_members(w, a, v.asset_index->download);
                    });
                },
                true);
        }
        text("assets", v.assets);
        number("complianceLevel", v.compliance_level);
        if (!v.downloads.empty()) {
            m.add("downloads",
                  [&] { map(w, v.downloads, [&](const json::Download& d) { download(w, d); }); });
        }
        if (!v.libraries.empty()) {
            m.add("libraries",
                  [&] { list(w, v.libraries, [&](const VersionLibrary& l) { library(w, l); }); });
        }
        text("mainClass", v.main_class);
        text("minecraftArguments", v.minecraft_arguments);
        if (v.arguments)
            m.add(
                "arguments", [&] { arguments(w, *v.arguments); }, true);
        if (!v.logging.empty()) {
            m.add("logging",
                  [&] { map(w, v.logging, [&](const VersionLogging& l) { logging(w, l); }); });
        }
    });
}

}  // namespace

std::expected<void, json::JsonPathError> serialize_version_metadata(const VersionMetadata& version,
                                                                    json::ByteSink& sink) {
    Writer w(sink);
    metadata(w, version);
    return w.finish();
}

}  // namespace windlass::base
