// The fif viewer: a .fif file decoded in the page by the library compiled to WebAssembly
// (fif.js, fif.wasm), painted one picture pixel per device pixel. Zooming runs the
// file's maps at 2, 4 or 8 times its size; the passes slider stops the decoding early.
//
// For tests and links, document.body.dataset tells what is shown: state ("loading",
// "empty", "decoding", "shown", "refused"), scale, passes, and paints (a count).
"use strict";

(function () {
  const SCALES = [1, 2, 4, 8];
  const view = document.getElementById("view");
  const canvas = document.getElementById("picture");
  const hint = document.getElementById("hint");
  const fileInput = document.getElementById("file");
  const passesInput = document.getElementById("passes");
  const passesValue = document.getElementById("passes-value");
  const playButton = document.getElementById("play");
  const figuresTable = document.getElementById("figures");
  const messageBox = document.getElementById("message");
  const zoomButtons = Array.from(document.querySelectorAll("#zoom button"));
  const state = document.body.dataset;

  let fif = null;      // the WebAssembly module
  let file = null;     // {name, pointer, bytes}: the file's bytes held in the module's memory
  let scale = 1;
  let passes = 10;
  let playing = false;
  state.state = "loading";
  state.paints = "0";

  function say(text, refused) {
    messageBox.textContent = text;
    messageBox.classList.toggle("refused", Boolean(refused));
  }

  function setState(name) {
    state.state = name;
    state.scale = String(scale);
    state.passes = String(passes);
  }

  // The canvas holds the picture's pixels; its size on the page is that divided by the
  // device pixel ratio, so that one picture pixel is one device pixel.
  function fitToDevicePixels() {
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = canvas.width / ratio + "px";
    canvas.style.height = canvas.height / ratio + "px";
  }

  function watchDevicePixelRatio() {
    const query = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    query.addEventListener("change", function () {
      fitToDevicePixels();
      watchDevicePixelRatio();
    }, { once: true });
  }

  function showFigures(info) {
    const rows = [
      ["File", file.name],
      ["Coded size", info.width + " × " + info.height],
      ["Range size R", info.range],
      ["Domain step S", info.domainStep],
      ["Domain grid", info.domainCols + " × " + info.domainRows],
      ["Index bits (column, row)", info.colBits + ", " + info.rowBits],
      ["Blocks per plane", info.blocks],
      ["Stream bytes", info.streamLength],
      ["File bytes", info.fileSize],
      ["Bits per pixel", info.bitsPerPixel.toFixed(3)],
      ["Version", info.version],
    ];
    figuresTable.replaceChildren();
    for (const [name, value] of rows) {
      const tr = figuresTable.insertRow();
      tr.insertCell().textContent = name;
      tr.insertCell().textContent = String(value);
    }
  }

  function refuse(text) {
    canvas.hidden = true;
    figuresTable.replaceChildren();
    say("Refused: " + text, true);
    setState("refused");
  }

  // Decodes the open file at `wanted` scale with the current passes and paints it.
  // Returns false (and keeps the picture shown) when the decoder refuses that scale.
  function paint(wanted) {
    const status = fif._web_decode(file.pointer, file.bytes, wanted, passes);
    if (status !== 0) {
      const text = fif.UTF8ToString(fif._web_message());
      if (canvas.hidden) {
        refuse(text);
      } else {
        say("×" + wanted + " refused: " + text, true);
        setState("shown");
      }
      return false;
    }
    const width = fif._web_width(), height = fif._web_height();
    const rgba = new Uint8ClampedArray(fif.HEAPU8.buffer, fif._web_rgba(), width * height * 4);
    try {
      const picture = new ImageData(new Uint8ClampedArray(rgba), width, height);
      canvas.width = width;
      canvas.height = height;
      canvas.getContext("2d").putImageData(picture, 0, 0);
    } catch (error) {
      say("×" + wanted + ": the browser cannot show a " + width + " × " + height + " picture", true);
      setState(canvas.hidden ? "refused" : "shown");
      return false;
    }
    fitToDevicePixels();
    canvas.hidden = false;
    hint.hidden = true;
    scale = wanted;
    pressZoomButton();
    say(width + " × " + height + " pixels at ×" + scale + ", " + passes + (passes === 1 ? " pass" : " passes"));
    state.paints = String(Number(state.paints) + 1);
    setState("shown");
    return true;
  }

  function pressZoomButton() {
    for (const b of zoomButtons) b.setAttribute("aria-pressed", String(Number(b.dataset.scale) === scale));
  }

  // Runs `work` after the browser has had a chance to show the "decoding" state.
  function soon(work) {
    setState("decoding");
    say("Decoding…");
    setTimeout(work, 0);
  }

  function open(name, buffer) {
    if (file !== null) fif._free(file.pointer);
    const bytes = new Uint8Array(buffer);
    const pointer = fif._malloc(Math.max(bytes.length, 1));
    fif.HEAPU8.set(bytes, pointer);
    file = { name: name, pointer: pointer, bytes: bytes.length };
    scale = 1;
    pressZoomButton();
    canvas.hidden = true;
    soon(function () {
      const json = fif._web_info(file.pointer, file.bytes);
      if (json === 0) return refuse(fif.UTF8ToString(fif._web_message()));
      showFigures(JSON.parse(fif.UTF8ToString(json)));
      paint(1);
    });
  }

  function openChosen(chosen) {
    if (!chosen) return;
    chosen.arrayBuffer().then(function (buffer) { open(chosen.name, buffer); },
                              function () { refuse("the file cannot be read"); });
  }

  // Zooms to `wanted`, keeping the picture point at (x, y) in the view where it is.
  function zoom(wanted, x, y) {
    if (file === null || canvas.hidden || wanted === scale) return;
    const before = scale;
    const left = view.scrollLeft, top = view.scrollTop;
    soon(function () {
      if (!paint(wanted)) return;
      view.scrollLeft = (left + x) * wanted / before - x;
      view.scrollTop = (top + y) * wanted / before - y;
    });
  }

  function setPasses(n) {
    passes = n;
    passesInput.value = String(n);
    passesValue.textContent = String(n);
  }

  function bind() {
    fileInput.addEventListener("change", function () { openChosen(fileInput.files[0]); });
    view.addEventListener("dragover", function (e) {
      e.preventDefault();
      view.classList.add("dragging");
    });
    view.addEventListener("dragleave", function () { view.classList.remove("dragging"); });
    view.addEventListener("drop", function (e) {
      e.preventDefault();
      view.classList.remove("dragging");
      openChosen(e.dataTransfer.files[0]);
    });
    for (const b of zoomButtons) {
      b.addEventListener("click", function () {
        zoom(Number(b.dataset.scale), view.clientWidth / 2, view.clientHeight / 2);
      });
    }
    view.addEventListener("wheel", function (e) {
      if (!e.ctrlKey) return;
      e.preventDefault();  // the browser's own page zoom
      const at = SCALES.indexOf(scale) + (e.deltaY < 0 ? 1 : -1);
      if (at < 0 || at >= SCALES.length) return;
      const r = view.getBoundingClientRect();
      zoom(SCALES[at], e.clientX - r.left, e.clientY - r.top);
    }, { passive: false });
    passesInput.addEventListener("input", function () {
      setPasses(Number(passesInput.value));
      if (file !== null && !canvas.hidden) soon(function () { paint(scale); });
    });
    playButton.addEventListener("click", function () {
      if (file === null || canvas.hidden || playing) return;
      playing = true;
      let n = 1;
      (function step() {
        setPasses(n);
        paint(scale);
        if (++n <= 10) setTimeout(step, 400);
        else playing = false;
      })();
    });
  }

  // ?file=NAME opens a file beside the page: a plain name, never a path or an address.
  function openFromQuery() {
    const name = new URLSearchParams(window.location.search).get("file");
    if (name === null) return setState("empty");
    if (!/^[A-Za-z0-9_-][A-Za-z0-9._-]*$/.test(name)) return refuse("?file= takes the name of a file beside the page");
    fetch(name).then(function (response) {
      if (!response.ok) throw new Error(response.status + " " + response.statusText);
      return response.arrayBuffer();
    }).then(function (buffer) { open(name, buffer); },
            function (error) { refuse(name + " cannot be loaded (" + error.message + ")"); });
  }

  createFifModule().then(function (module) {
    fif = module;
    bind();
    watchDevicePixelRatio();
    openFromQuery();
  }, function (error) {
    say("The decoder did not load: " + error, true);
    state.state = "broken";
  });
})();
