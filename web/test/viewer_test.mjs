// The web viewer in a real browser: headless Chromium (the system's own) opens the built
// page from a local static server, is given files through the file input and by
// ?file=, and the canvas's pixels are held against `fiftool decode`'s.
//
//   node viewer_test.mjs SITE_DIR FIFTOOL CONFORMANCE_DIR OUT_DIR
//
// Chromium is FIF_CHROMIUM, else `chromium` or `chromium-browser` on PATH. Screenshots
// go to OUT_DIR. Where Chromium cannot start, the test says so and is skipped.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

const [siteDir, fiftool, conformanceDir, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
if (!outDir) {
  console.error("usage: node viewer_test.mjs SITE_DIR FIFTOOL CONFORMANCE_DIR OUT_DIR");
  process.exit(2);
}

let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) {
    passed++;
    console.log("ok      " + what);
  } else {
    failed++;
    console.log("FAILED  " + what);
  }
}

// ---- Pictures ---------------------------------------------------------------------

// A 24-bit BMP as top-down RGB rows.
function readBmp(file) {
  const b = fs.readFileSync(file);
  const offset = b.readUInt32LE(10), width = b.readInt32LE(18), height = b.readInt32LE(22);
  const stride = Math.ceil((3 * width) / 4) * 4;
  const rgb = Buffer.alloc(3 * width * height);
  for (let y = 0; y < height; y++) {
    const row = offset + stride * (height - 1 - y);
    for (let x = 0; x < width; x++) {
      rgb[3 * (y * width + x)] = b[row + 3 * x + 2];
      rgb[3 * (y * width + x) + 1] = b[row + 3 * x + 1];
      rgb[3 * (y * width + x) + 2] = b[row + 3 * x];
    }
  }
  return { width, height, rgb };
}

// An 8-bit RGB or RGBA PNG (as screenshots are) as top-down RGB rows.
function readPng(buffer) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at), type = buffer.toString("latin1", at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) throw new Error("PNG kind not read here");
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + i] = v & 255;
    }
  }
  const rgb = Buffer.alloc(3 * width * height);
  for (let i = 0; i < width * height; i++) rows.copy(rgb, 3 * i, channels * i, channels * i + 3);
  return { width, height, rgb };
}

// The top-left width x height corner of a picture.
function corner(picture, width, height) {
  const rgb = Buffer.alloc(3 * width * height);
  for (let y = 0; y < height; y++) picture.rgb.copy(rgb, 3 * width * y, 3 * picture.width * y, 3 * (picture.width * y + width));
  return { width, height, rgb };
}

function samePicture(a, b) {
  return a.width === b.width && a.height === b.height && a.rgb.equals(b.rgb);
}

function describe(a, b) {
  if (a.width !== b.width || a.height !== b.height) return ` (${a.width}x${a.height} against ${b.width}x${b.height})`;
  let differ = 0;
  for (let i = 0; i < a.rgb.length; i++) if (a.rgb[i] !== b.rgb[i]) differ++;
  return ` (${differ} bytes differ)`;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "fif-web-test-"));

// fiftool's picture of a file, or its fault text for a refused one.
function fiftoolDecode(file, ...options) {
  const out = path.join(work, "expected.bmp");
  try {
    execFileSync(fiftool, ["decode", file, out, ...options], { stdio: ["ignore", "ignore", "pipe"] });
  } catch (error) {
    const text = String(error.stderr).trim();
    return { fault: text.slice(text.indexOf(file + ": ") + file.length + 2) };
  }
  return readBmp(out);
}

// ---- The server and the browser ---------------------------------------------------

// The page's folder with the test files beside it, served by Python's static server.
const served = path.join(work, "site");
fs.cpSync(siteDir, served, { recursive: true });
const cases = fs.readdirSync(conformanceDir).filter((n) => /^case\d+\.fif$/.test(n)).sort();
for (const name of cases) fs.copyFileSync(path.join(conformanceDir, name), path.join(served, name));
const broken = fs.readFileSync(path.join(conformanceDir, cases[0]));
broken[0] = 0x41;  // no magic
fs.writeFileSync(path.join(work, "no-magic.fif"), broken);
const cut = fs.readFileSync(path.join(conformanceDir, cases[0])).subarray(0, 40);
cut.writeUInt32LE(23, 13);  // a stream too short for its records
fs.writeFileSync(path.join(work, "cut.fif"), cut);

function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", served, "0"],
                         { stdio: ["ignore", "pipe", "pipe"] });
    let text = "";
    server.stdout.on("data", (chunk) => {
      text += chunk;
      const m = /port (\d+)/.exec(text);
      if (m) resolve({ server, origin: `http://127.0.0.1:${m[1]}` });
    });
    server.on("exit", (code) => reject(new Error("the static server ended with " + code)));
    setTimeout(() => reject(new Error("the static server did not start")), 10000);
  });
}

function findChromium() {
  if (process.env.FIF_CHROMIUM) return process.env.FIF_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

async function launch() {
  const executablePath = findChromium();
  if (executablePath === null) throw new Error("no chromium on PATH and FIF_CHROMIUM not set");
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage"];
  // Chromium's sandbox refuses to run as root; as anyone else it stays on.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({
    executablePath,
    headless: true,
    pipe: true,
    userDataDir: fs.mkdtempSync(path.join(work, "profile-")),
    args,
    ignoreDefaultArgs: ["--headless=new"],
    timeout: 60000,
  });
}

// ---- The page ---------------------------------------------------------------------

async function canvasPicture(page) {
  const { width, height, base64 } = await page.evaluate(() => {
    const c = document.getElementById("picture");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array(c.width * c.height * 3);
    for (let i = 0, j = 0; i < d.length; i += 4, j += 3) {
      rgb[j] = d[i];
      rgb[j + 1] = d[i + 1];
      rgb[j + 2] = d[i + 2];
    }
    let text = "";
    for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, base64: btoa(text) };
  });
  return { width, height, rgb: Buffer.from(base64, "base64") };
}

async function state(page) {
  return page.evaluate(() => ({ ...document.body.dataset, message: document.getElementById("message").textContent }));
}

// Runs `act` and waits until the page has painted again or refused.
async function afterPaint(page, act) {
  const before = Number((await state(page)).paints);
  await act();
  await page.waitForFunction((n) => {
    const s = document.body.dataset;
    return (s.state === "shown" && Number(s.paints) > n) || s.state === "refused" ||
           (s.state === "shown" && document.getElementById("message").classList.contains("refused"));
  }, { timeout: 60000 }, before);
  return state(page);
}

async function main() {
  const { server, origin } = await startServer();
  let browser;
  try {
    browser = await launch();
  } catch (error) {
    server.kill();
    console.log("SKIPPED: Chromium cannot start here: " + error.message.split("\n")[0]);
    console.log("0 passed, 0 failed, 1 skipped");
    return 0;
  }
  const ownFiles = new Set(fs.readdirSync(served).map((n) => "/" + n));
  ownFiles.add("/");
  const strangers = [];
  try {
    const page = await browser.newPage();
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.protocol === "data:") return;
      if (url.origin !== origin || !ownFiles.has(url.pathname)) strangers.push(request.url());
    });
    await page.setViewport({ width: 1000, height: 700, deviceScaleFactor: 1 });
    await page.goto(origin + "/", { waitUntil: "load" });
    await page.waitForFunction(() => document.body.dataset.state === "empty", { timeout: 30000 });
    const input = await page.$("#file");

    // Every conformance file through the file input.
    for (const name of cases) {
      const s = await afterPaint(page, () => input.uploadFile(path.join(served, name)));
      const want = fiftoolDecode(path.join(served, name));
      const got = s.state === "shown" ? await canvasPicture(page) : { width: 0, height: 0, rgb: Buffer.alloc(0) };
      check(samePicture(got, want), `${name}: the canvas holds fiftool decode's pixels` + describe(got, want));
    }

    // Zoom: the ×2 button against fiftool --scale 2, Ctrl + wheel on to ×4.
    const zoomed = cases.find((n) => n === "case01.fif") || cases[0];
    await afterPaint(page, () => input.uploadFile(path.join(served, zoomed)));
    let s = await afterPaint(page, () => page.click('#zoom button[data-scale="2"]'));
    let want = fiftoolDecode(path.join(served, zoomed), "--scale", "2");
    let got = await canvasPicture(page);
    check(s.scale === "2" && samePicture(got, want), `${zoomed} at ×2: fiftool decode --scale 2's pixels` + describe(got, want));
    await page.screenshot({ path: path.join(outDir, "zoom-x2.png") });
    s = await afterPaint(page, async () => {
      await page.mouse.move(100, 100);
      await page.keyboard.down("Control");
      await page.mouse.wheel({ deltaY: -120 });
      await page.keyboard.up("Control");
    });
    want = fiftoolDecode(path.join(served, zoomed), "--scale", "4");
    got = await canvasPicture(page);
    check(s.scale === "4" && samePicture(got, want), `${zoomed}: Ctrl + wheel zooms on to ×4` + describe(got, want));

    // The passes slider: one pass from white.
    s = await afterPaint(page, () => page.evaluate(() => {
      const slider = document.getElementById("passes");
      slider.value = "1";
      slider.dispatchEvent(new Event("input"));
    }));
    want = fiftoolDecode(path.join(served, zoomed), "--scale", "4", "--passes", "1");
    got = await canvasPicture(page);
    check(s.passes === "1" && samePicture(got, want), `${zoomed}: one pass at ×4` + describe(got, want));
    await page.evaluate(() => {
      const slider = document.getElementById("passes");
      slider.value = "10";
      slider.dispatchEvent(new Event("input"));
    });

    // Refused files show the decoder's own fault.
    for (const name of ["no-magic.fif", "cut.fif"]) {
      s = await afterPaint(page, () => input.uploadFile(path.join(work, name)));
      const fault = fiftoolDecode(path.join(work, name)).fault;
      check(s.state === "refused" && fault && s.message.includes(fault), `${name} refused with "${fault}" (page: "${s.message}")`);
      await page.screenshot({ path: path.join(outDir, "refused-" + name.replace(".fif", ".png")) });
    }

    // ?file= paints the file at the page's top-left corner at ×1, one picture pixel per
    // device pixel at device pixel ratios 1 and 2.
    for (const ratio of [1, 2]) {
      const tab = await browser.newPage();
      tab.on("request", (request) => {
        const url = new URL(request.url());
        if (url.protocol !== "data:" && (url.origin !== origin || !ownFiles.has(url.pathname))) strangers.push(request.url());
      });
      await tab.setViewport({ width: 900, height: 600, deviceScaleFactor: ratio });
      await tab.goto(`${origin}/?file=${zoomed}`, { waitUntil: "load" });
      await tab.waitForFunction(() => ["shown", "refused"].includes(document.body.dataset.state), { timeout: 60000 });
      const shot = path.join(outDir, `file-query-dpr${ratio}.png`);
      await tab.screenshot({ path: shot });
      want = fiftoolDecode(path.join(served, zoomed));
      const screen = readPng(fs.readFileSync(shot));
      const box = await tab.evaluate(() => {
        const r = document.getElementById("picture").getBoundingClientRect();
        return { left: r.left, top: r.top };
      });
      got = screen.width >= want.width && screen.height >= want.height ? corner(screen, want.width, want.height) : screen;
      check(box.left === 0 && box.top === 0 && samePicture(got, want),
            `?file=${zoomed} at device pixel ratio ${ratio}: the screenshot's top-left corner is the picture` + describe(got, want));
      await tab.close();
    }
    // A name that is not a plain file name beside the page is not fetched.
    await page.goto(`${origin}/?file=..%2Fsecret.fif`, { waitUntil: "load" });
    await page.waitForFunction(() => document.body.dataset.state === "refused", { timeout: 30000 });
    check(true, "?file= with a path is refused");

    check(strangers.length === 0, "no request but the page's own files" + (strangers.length ? ": " + strangers.join(", ") : ""));
  } finally {
    await browser.close();
    server.kill();
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

fs.mkdirSync(outDir, { recursive: true });
main().then((code) => {
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(code);
}, (error) => {
  console.error(error);
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
