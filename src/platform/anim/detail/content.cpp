/*
 * Parses a content file in one go, reporting open and syntax failures alike as ContentError.
 */
#include "platform/anim/detail/content.h"

#include <fstream>

#include "platform/core/reflection.h"

namespace bs::anim::detail {

nlohmann::json readJsonFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw ContentError(file.string(), "", "a readable file");
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::parse_error& e) {
    // No JSON path exists before parsing succeeds, so the parser's message carries the position.
    throw ContentError(file.string(), "", std::string("valid JSON (") + e.what() + ")");
  }
}

}  // namespace bs::anim::detail
