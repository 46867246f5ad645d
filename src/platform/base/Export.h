#pragma once
// What the library exports: the contract that the apps and the game's hot-update images link against.
// Everything else in libkx is hidden.
#define KX_API __attribute__((visibility("default")))
