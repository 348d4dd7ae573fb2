// The front ends' entry: the file read through the platform layer, and every failure
// shown in the platform's message box.
#include "decoder/decoder.h"
#include "decoder/fif_file.h"
#include "platform/message.h"

namespace fif {

namespace {

constexpr const char* kCaption = "Загрузка файла";

}  // namespace

DecodeStatus LoadFile(FifDecoder& decoder, const char* path, DibImage** out) {
  *out = nullptr;
  FileImage file;
  // A viewer waits on nothing: a FIFO or device is refused at once.
  switch (fif::ReadFifFile(path, &file, fif::InputKind::RegularOnly)) {
    case fif::ReadResult::Ok:
      break;
    case fif::ReadResult::CannotOpen:
      decoder.fault = Fault{"cannot open the file"};
      return DecodeStatus::CannotOpen;
    case fif::ReadResult::NoMemory:
      decoder.fault = Fault{"out of memory"};
      return DecodeStatus::NoMemory;
  }
  return Decode(decoder, &file, out);
}

void ReportLoadFailure(DecodeStatus status) {
  platform::ShowMessage(kCaption, DecodeMessage(status));
}

DibImage* DecodeFile(FifDecoder& decoder, const char* path) {
  DibImage* image = nullptr;
  const DecodeStatus status = LoadFile(decoder, path, &image);
  if (status != DecodeStatus::Ok) ReportLoadFailure(status);
  return image;
}

}  // namespace fif
