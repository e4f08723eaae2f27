/*
 * Maps JSON keys to the members of Profile and Session for the record reader. These
 * specializations must be visible wherever a Session is read.
 */
#pragma once
// How the session's records are read (the launcher's record rules).

#include "main/json_records.hpp"
#include "main/session.hpp"

namespace windlass::json {

template <>
struct Record<quorvale::Profile> {
    static constexpr std::string_view name = "Profile";
    // The keys repeat those session_json writes; renaming one means changing both places, and
    // files saved earlier would lack the new key.
    static constexpr auto fields = std::make_tuple(required("id", &quorvale::Profile::id),
                                                   required("name", &quorvale::Profile::name));
};

template <>
struct Record<quorvale::Session> {
    static constexpr std::string_view name = "Session";
    static constexpr auto fields =
        std::make_tuple(required("accessToken", &quorvale::Session::accessToken),
                        required("clientToken", &quorvale::Session::clientToken),
                        required("selectedProfile", &quorvale::Session::selectedProfile,
                                 quorvale::records::ObjectOnly{}));
};

}  // namespace windlass::json
