// The fif viewer: a .fif file decoded by the library compiled to WebAssembly (fif.js,
// fif.wasm) in a worker (decode_worker.js), so the page answers while a zoom decodes,
// and painted one picture pixel per device pixel. Zooming runs the file's maps at 2, 4
// or 8 times its size; the passes slider stops the decoding early.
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

  const worker = new Worker("decode_worker.js");
  const waiting = new Map();  // request id -> its promise's resolve and reject
  let requests = 0;
  let file = null;     // {name}: the file the worker holds
  let scale = 1;
  let passes = 10;
  let playing = false;
  state.state = "loading";
  state.paints = "0";

  // Sends a request to the worker; the promise gets its reply.
  function call(request, transfer) {
    request.id = ++requests;
    return new Promise(function (resolve, reject) {
      waiting.set(request.id, { resolve: resolve, reject: reject });
      worker.postMessage(request, transfer || []);
    });
  }

  worker.onmessage = function (event) {
    const reply = event.data;
    const entry = waiting.get(reply.id);
    waiting.delete(reply.id);
    if (entry) entry.resolve(reply);
  };
  worker.onerror = function (event) {
    event.preventDefault();
    for (const entry of waiting.values()) entry.reject(new Error(event.message || "the decoder failed"));
    waiting.clear();
  };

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

  // Decodes the open file at `wanted` scale with the current passes and paints it. The
  // promise gets false (and the picture shown stays) when the decoder refuses that scale.
  function paint(wanted) {
    return call({ type: "decode", scale: wanted, passes: passes }).then(function (reply) {
      return show(wanted, reply);
    });
  }

  function show(wanted, reply) {
    if (!reply.ok) {
      if (canvas.hidden) {
        refuse(reply.message);
      } else {
        say("×" + wanted + " refused: " + reply.message, true);
        setState("shown");
      }
      return false;
    }
    const width = reply.width, height = reply.height;
    try {
      const picture = new ImageData(new Uint8ClampedArray(reply.rgba), width, height);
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

  // Shows the "decoding" state and runs `work`, which may give a promise; a worker that
  // fails is reported as a refusal.
  function soon(work) {
    setState("decoding");
    say("Decoding…");
    Promise.resolve().then(work).catch(function (error) { refuse(String(error.message || error)); });
  }

  function open(name, buffer) {
    file = { name: name };
    scale = 1;
    pressZoomButton();
    canvas.hidden = true;
    soon(function () {
      return call({ type: "open", buffer: buffer }, [buffer]).then(function (reply) {
        if (!reply.ok) return refuse(reply.message);
        showFigures(reply.info);
        return paint(1);
      });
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
      return paint(wanted).then(function (painted) {
        if (!painted) return;
        view.scrollLeft = (left + x) * wanted / before - x;
        view.scrollTop = (top + y) * wanted / before - y;
      });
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
      if (file !== null && !canvas.hidden) soon(function () { return paint(scale); });
    });
    playButton.addEventListener("click", function () {
      if (file === null || canvas.hidden || playing) return;
      playing = true;
      let n = 1;
      (function step() {
        setPasses(n);
        paint(scale).then(function () {
          if (++n <= 10) setTimeout(step, 400);
          else playing = false;
        }, function () { playing = false; });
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

  call({ type: "hello" }).then(function (reply) {
    if (!reply.ok) throw new Error(reply.message);
    bind();
    watchDevicePixelRatio();
    openFromQuery();
  }, function (error) {
    say("The decoder did not load: " + error, true);
    state.state = "broken";
  });
})();
