#pragma once

namespace fif {

// Reads an uncompressed 24-bit bitmap into the Picture: its size, row padding and the
// pixel array exactly as stored (rows in file order, padding included).
//
// Every refusal is shown in a message box and returns false. A pixel array that the
// file cuts short is reported the same way but loaded: the missing bytes read as zero.
class Picture;

bool LoadBmp(const char* path, Picture& picture);

}  // namespace fif
