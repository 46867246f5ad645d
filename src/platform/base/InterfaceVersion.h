#pragma once
// The number of libkx's contract with code images. Raise it with any change to the exported interface
// that breaks an image built before it (a changed class layout, signature or inline function). An image
// records the number it was compiled with; the runtime refuses an image with another number before any
// of the image's code runs.
#define KX_INTERFACE_VERSION 1
