/*
 * Shows a modal GTK chooser for one existing local file and tells three outcomes apart: a path, an
 * empty optional when no file was picked, and an error when GTK cannot start. Each call builds its
 * own dialog with a single filter, runs it in a nested main loop, copies the name out and only
 * then destroys the dialog that the chooser belongs to.
 */
#include "platform/file_dialog.hpp"

#include <gtk/gtk.h>

#include <cctype>

namespace windlass::platform {

namespace {

// "png" becomes "*.[pP][nN][gG]": the chooser's patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        // The ctype functions take only unsigned char values or EOF, so a negative char must be
        // converted first.
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // A backslash makes a pattern character literal: "a*" becomes "*.[aA]\*".
            pattern += '\\';
            pattern += c;
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// Lets GTK finish closing its windows before control returns.
void drain_events() {
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
}

}  // namespace

std::expected<std::optional<std::filesystem::path>, std::error_code> choose_file_to_open(
    const FileFilter& filter, void* /*owner*/) {
    // Unlike gtk_init, this returns false when no display can be opened instead of ending the
    // process.
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected(std::make_error_code(std::errc::no_such_device));
    }
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(file_filter, any_case_pattern(extension).c_str());
    }
    // The chooser takes over the filter's floating reference.
    gtk_file_chooser_add_filter(chooser, file_filter);

    std::optional<std::filesystem::path> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // The returned string belongs to the caller, so it is copied into the path before being
        // freed.
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    // Without this the destroyed dialog could stay on screen until events are next processed.
    drain_events();
    return chosen;
}

}  // namespace windlass::platform
