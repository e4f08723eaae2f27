/*
 * Checks how MojangError presents its text, debug form and cause chain, both when it wraps a base
 * error and when it stands alone.
 */
#include <gtest/gtest.h>

#include "moj/error.hpp"

namespace windlass::moj {
namespace {

TEST(MojangError, WrapsTheBaseErrorAsItsCause) {
    const MojangError error(base::BaseError(base::BaseError::ClientNotFound{}));
    EXPECT_EQ(error.display(), "base: client not found");
    EXPECT_EQ(base::chain_texts(error),
              (std::vector<std::string>{"base: client not found", "client not found"}));
    EXPECT_EQ(error.debug(), "Base(ClientNotFound)");
}

TEST(MojangError, LwjglFixNotFoundEndsTheChain) {
    const MojangError error(MojangError::LwjglFixNotFound{"3.3.1"});
    EXPECT_EQ(fmt::format("{}", error), "lwjgl fix not found: 3.3.1");
    // A failure that did not come from the base layer has neither a source nor a base error.
    EXPECT_EQ(error.source(), nullptr);
    EXPECT_EQ(error.base(), nullptr);
}

}  // namespace
}  // namespace windlass::moj
