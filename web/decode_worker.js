// The viewer's decoding, off the page's thread: the WebAssembly module (fif.js, fif.wasm)
// lives here and holds the open file. Each request is answered by one message with its
// id, in the order the requests came, so the page stays responsive while a large zoom
// decodes.
//
// Requests: {id, type: "hello"}; {id, type: "open", buffer} (the file's bytes);
// {id, type: "decode", scale, passes}. Replies: {id, ok, message} and, for open, the
// header figures (info); for decode, width, height and the RGBA pixels (rgba, an
// ArrayBuffer handed over).
"use strict";

importScripts("fif.js");

const ready = createFifModule();
let file = null;  // {pointer, bytes}: the file's bytes in the module's memory

function refused(fif) {
  return { ok: false, message: fif.UTF8ToString(fif._web_message()) };
}

function answer(fif, request) {
  if (request.type === "hello") return { ok: true };
  if (request.type === "open") {
    if (file !== null) fif._free(file.pointer);
    const bytes = new Uint8Array(request.buffer);
    const pointer = fif._malloc(Math.max(bytes.length, 1));
    fif.HEAPU8.set(bytes, pointer);
    file = { pointer: pointer, bytes: bytes.length };
    const json = fif._web_info(pointer, bytes.length);
    if (json === 0) return refused(fif);
    return { ok: true, info: JSON.parse(fif.UTF8ToString(json)) };
  }
  if (fif._web_decode(file.pointer, file.bytes, request.scale, request.passes) !== 0) return refused(fif);
  const width = fif._web_width(), height = fif._web_height();
  const from = fif._web_rgba();
  return { ok: true, width: width, height: height, rgba: fif.HEAPU8.slice(from, from + width * height * 4).buffer };
}

self.onmessage = function (event) {
  const request = event.data;
  ready.then(function (fif) {
    const reply = answer(fif, request);
    reply.id = request.id;
    self.postMessage(reply, reply.rgba ? [reply.rgba] : []);
  }).catch(function (error) {
    self.postMessage({ id: request.id, ok: false, message: String(error) });
  });
};
