/*
 * Checks that build_app_context returns the fixed identity, version 0.9.0, the single main
 * window's page, title and sizes, and an icon key that is present in the asset table.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

namespace {

TEST(AppContext, HoldsTheIdentityAndTheOneWindow) {
  AppContext context = build_app_context();
  EXPECT_EQ(context.product_name, "Quorvane");
  EXPECT_EQ(context.identifier, "com.lumarkle.quorvane");
  EXPECT_EQ(context.package_name, "quorvane-app");
  EXPECT_EQ(context.version.major, 0u);
  EXPECT_EQ(context.version.minor, 9u);
  EXPECT_EQ(context.version.patch, 0u);
  EXPECT_EQ(context.description,
            "Quorvane - Local AI security scanner for files, links, messages, photos and "
            "conversations");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.page, "index.html");
  EXPECT_EQ(context.window.title, "Quorvane - AI-Powered Protection");
  EXPECT_EQ(context.window.width, 900);
  EXPECT_EQ(context.window.height, 700);
  EXPECT_EQ(context.window.min_width, 800);
  EXPECT_EQ(context.window.min_height, 600);
  // icon_asset names a key in the context's own asset table, so the icon can be served from it.
  EXPECT_NE(find_asset(*context.assets, context.icon_asset), nullptr);
}

}  // namespace
