// Runs a command that answers with a record and hands back the record, keys in reply order.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "lib/invoke_test_support.h"

inline nlohmann::ordered_json command_record(const std::string& command,
                                             const nlohmann::json& payload) {
  InvokeOutcome outcome = invoke_command(command, payload);
  EXPECT_TRUE(outcome.handled) << command;
  if (!outcome.reply || !outcome.reply->success) {
    ADD_FAILURE() << command << " did not reply with a record for " << payload.dump();
    return nullptr;
  }
  return nlohmann::ordered_json::parse(outcome.reply->body);
}
