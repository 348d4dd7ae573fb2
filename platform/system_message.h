#pragma once

namespace fif {

// The system's own way of showing a message, one per platform side; ShowMessage
// (message.cpp) uses it unless a front end has installed a handler.

namespace platform {

void ShowSystemMessage(const char* caption, const char* text);

}  // namespace platform

}  // namespace fif
