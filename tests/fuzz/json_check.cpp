/*
 * Answers with nlohmann::json's accept, which checks the text without building a document.
 */
#include "tests/fuzz/json_check.h"

#include <nlohmann/json.hpp>

namespace fuzz {

bool isJson(std::string_view text) {
  return nlohmann::json::accept(text);
}

}  // namespace fuzz
