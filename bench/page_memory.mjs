// The page's memory with a player of a very long song open: an 8 kB PSG file
// of 4,164,661 frames (one frame of writes, then skips of 1,020 frames), its
// roll painted. Prints the page's JavaScript heap before and after, after a
// garbage collection, and how long the roll took to appear.
//
//   node bench/page_memory.mjs build/wasm/tickdump-web-*.zip   (after npm ci in web/)
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

// Playwright from the page's own packages.
const { chromium } = createRequire(new URL("../web/package.json", import.meta.url))("playwright-core");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "tickdump-memory-"));
execFileSync("unzip", ["-q", path.resolve(process.argv[2]), "-d", work]);
const pageDir = path.join(work, fs.readdirSync(work)[0]);
const psg = [..."PSG\x1a"].map((c) => c.charCodeAt(0)).concat(Array(12).fill(0), [0xff, 0, 100, 7, 0x3e, 8, 0x10, 11, 1, 13, 8]);
while (psg.length < 8192) psg.push(0xfe, 255);
fs.writeFileSync(path.join(work, "long.psg"), Buffer.from(psg));

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
const cdp = await page.context().newCDPSession(page);
await cdp.send("Performance.enable");
const heap = async () => {
  await cdp.send("HeapProfiler.collectGarbage");
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === "JSHeapUsedSize").value / 1e6;
};
await page.goto(new URL(`file://${pageDir}/index.html`).href);
await page.waitForTimeout(1000);
const before = await heap();
const started = Date.now();
await page.setInputFiles("#files", [path.join(work, "long.psg")]);
await page.waitForFunction(() => document.querySelector(".roll-canvas")?.roll?.picture, null, { timeout: 120000 });
const painted = Date.now() - started;
const after = await heap();
console.log(`page JavaScript heap: ${before.toFixed(1)} MB before, ${after.toFixed(1)} MB with the player open; ` +
  `the roll painted ${painted} ms after the file was chosen`);
await browser.close();
fs.rmSync(work, { recursive: true });
