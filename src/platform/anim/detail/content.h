#pragma once
// Reading the animation content files.
#include <filesystem>

#include <nlohmann/json.hpp>

namespace bs::anim::detail {

// The file's JSON; a missing file or bad JSON is a ContentError naming the file.
nlohmann::json readJsonFile(const std::filesystem::path& file);

}  // namespace bs::anim::detail
