#pragma once
#include <cstdint>

// How the game logs in; the meaning of `Config::loginType`.
enum class LoginType : std::int32_t { Normal = 1, SDK = 2 };
