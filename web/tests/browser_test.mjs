// The web page in Debian's Chromium, headless, driven by playwright-core:
// for files written by our own generators, the report on the page equals the
// command line's standard output, the bytes behind every download link equal
// the files the command line writes, and the plot marks the estimate; the
// players are checked in player_test.mjs. The page runs offline from the
// unpacked ZIP, and any request outside its own files fails the test.
//
//   node tests/browser_test.mjs PAGE_ZIP LINUX_BUILD_DIR SCREENSHOT.png

import { chromium } from "playwright-core";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import { checkPlayers, damagedPsgs, duetCommands, DUET_CLOCK } from "./player_test.mjs";
import { checkFirstContact, checkLayout } from "./first_contact_test.mjs";
import { checkSettings } from "./settings_test.mjs";

const [zipPath, linuxBuild, screenshotPath] = process.argv.slice(2).map((p) => path.resolve(p));
const repository = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "tickdump-web-"));
let failures = 0;

function check(what, test) {
  try {
    test();
    console.log(`ok: ${what}`);
  } catch (error) {
    failures++;
    console.log(`FAILED: ${what}\n${error.message}`);
  }
}

// The page, unpacked from its ZIP.
execFileSync("unzip", ["-q", zipPath, "-d", path.join(work, "page")]);
const pageDir = path.join(work, "page", fs.readdirSync(path.join(work, "page"))[0]);

// The inputs, from our own generators.
const inputs = path.join(work, "inputs");
fs.mkdirSync(inputs);
fs.mkdirSync(path.join(work, "corpus"));
execFileSync(path.join(linuxBuild, "fuzz/make_corpus"), ["--logs", path.join(work, "corpus")]);
fs.copyFileSync(path.join(repository, "examples/demo.vgm"), path.join(inputs, "demo.vgm"));
execFileSync(path.join(linuxBuild, "bench/make_vgm"), [path.join(inputs, "two chips.vgm"), "200000", "60", "dual"]);
// gzip is told by the first two bytes, not the name, as on the command line.
const demo = fs.readFileSync(path.join(inputs, "demo.vgm"));
fs.writeFileSync(path.join(inputs, "packed.vgz"), zlib.gzipSync(demo));
fs.writeFileSync(path.join(inputs, "gzipped.vgm"), zlib.gzipSync(demo));
fs.writeFileSync(path.join(inputs, "plain.vgz"), demo);
fs.writeFileSync(path.join(inputs, "members.vgz"),
  Buffer.concat([zlib.gzipSync(demo.subarray(0, 300)), zlib.gzipSync(demo.subarray(300))]));
fs.writeFileSync(path.join(inputs, "cut.vgz"), zlib.gzipSync(demo).subarray(0, 200));
// Files too large for the page's 2 GB of memory: a gzip bomb, whose VGM head
// says the file runs on for 4 GiB, 2.3 MB that inflate to 2.1 GiB of zeros
// (one deflated piece of zeros repeated, each ending in a full flush so that
// it stands alone), and a plain file of over 2 GiB, sparse on the disk. The
// command line is run on them with 2 GiB of memory, as much as the page has.
const PAGE_MEMORY_KB = 2 << 20;
fs.writeFileSync(path.join(inputs, "bomb.vgz"), gzipBomb(136));
const tooLarge = path.join(inputs, "too large.vgm");
fs.writeFileSync(tooLarge, demo);
fs.truncateSync(tooLarge, 2 ** 31 + 2 ** 20);
const inPageMemory = new Set(["bomb.vgz", "too large.vgm"]);

function gzipBomb(pieces) {
  const pieceSize = 16 << 20;
  const head = Buffer.alloc(pieceSize);
  head.write("Vgm ", 0, "latin1");
  head.writeUInt32LE(0xffffffff, 4);
  const zeros = Buffer.alloc(pieceSize);
  const flushed = { finishFlush: zlib.constants.Z_FULL_FLUSH };
  const zerosDeflated = zlib.deflateRawSync(zeros, flushed);
  let crc = zlib.crc32(head);
  for (let i = 1; i < pieces; i++) crc = zlib.crc32(zeros, crc);
  const trailer = Buffer.alloc(8);
  trailer.writeUInt32LE(crc, 0);
  trailer.writeUInt32LE((pieces * pieceSize) % 2 ** 32, 4);
  const finalEmptyBlock = Buffer.from([0x03, 0x00]);
  return Buffer.concat([Buffer.from([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3]), zlib.deflateRawSync(head, flushed),
    ...Array(pieces - 1).fill(zerosDeflated), finalEmptyBlock, trailer]);
}
fs.copyFileSync(path.join(work, "corpus/data-block.vgm"), path.join(inputs, "data-block.vgm"));
fs.writeFileSync(path.join(inputs, "notes.vgm"), "These are not the notes you are looking for.\n");
// A VGM file of the given commands, version 1.51, one AY chip unless the
// clock field (0x74) sets bit 30; loop: the offset of the loop's first
// command; ym2203Clock: a YM2203's clock (0x44); chipType and chipFlags: the
// AY chip's type (0x78) and flags (0x79).
function vgm(commands, { clock = 1773400, loop = -1, ym2203Clock = 0, chipType = 0, chipFlags = 0 } = {}) {
  const file = Buffer.concat([Buffer.alloc(0x80), Buffer.from([...commands, 0x66])]);
  file.write("Vgm ", 0, "latin1");
  file.writeUInt32LE(file.length - 4, 0x04);
  file.writeUInt32LE(0x151, 0x08);
  if (loop >= 0) file.writeUInt32LE(0x80 + loop - 0x1c, 0x1c);
  file.writeUInt32LE(0x80 - 0x34, 0x34);
  file.writeUInt32LE(ym2203Clock, 0x44);
  file.writeUInt32LE(clock, 0x74);
  file[0x78] = chipType;
  file[0x79] = chipFlags;
  return file;
}
// Only waits of 16 samples: no interval to estimate from, the estimate is not a number.
fs.writeFileSync(path.join(inputs, "no-estimate.vgm"), vgm([0xa0, 0x07, 0x38, 0x7f, 0xa0, 0x08, 0x0f, 0x7f]));
// A player whose frames wander around 48.8 Hz (904 samples), with double
// frames and a few stray short waits: the picture shows why the estimate
// lands where it does.
const wandering = [];
for (let i = 0; i < 600; i++) {
  const samples = i % 10 === 9 ? 1808 : i % 211 === 0 ? 300 : 904 + ((i * 7) % 9) - 4;
  wandering.push(0xa0, 0x08, i & 15, 0x61, samples & 0xff, samples >> 8);
}
fs.writeFileSync(path.join(inputs, "wandering.vgm"), vgm(wandering));
// The log writes 0 to R14 (the I/O port, silent) at the start of its second
// frame; the loop point is at its third: the player loops at the third.
const portWrite = [0xa0, 0x08, 0x0f, 0x62, 0xa0, 0x0e, 0x00, 0xa0, 0x08, 0x0c, 0x62];
const looped = [0xa0, 0x08, 0x09, 0x62, 0xa0, 0x08, 0x06, 0x62, 0xa0, 0x08, 0x03, 0x62];
fs.writeFileSync(path.join(inputs, "port write.vgm"), vgm([...portWrite, ...looped], { loop: portWrite.length }));
execFileSync(path.join(linuxBuild, "bench/make_vgm"), [path.join(inputs, "large.vgm"), "10000000", "50", "dual"]);
// For the players: music on two chips with a loop and a clock of 2 MHz, a
// clock of 0, and long songs on one chip and on two.
const duet = duetCommands();
fs.writeFileSync(path.join(inputs, "duet.vgm"), vgm(duet.commands, { clock: DUET_CLOCK | 1 << 30, loop: duet.loop }));
fs.writeFileSync(path.join(inputs, "clock zero.vgm"), vgm([0xa0, 0x08, 0x0f, 0x63, 0xa0, 0x08, 0x0e, 0x63], { clock: 0 }));
execFileSync(path.join(linuxBuild, "bench/make_vgm"), [path.join(inputs, "one chip.vgm"), "200000", "50", "single"]);
execFileSync(path.join(linuxBuild, "bench/make_vgm"), [path.join(inputs, "five minutes.vgm"), "450000", "50", "dual"]);
// Music on the SSG of a YM2203 alone, for the page's choice of the SSG.
execFileSync(path.join(linuxBuild, "bench/make_vgm"), [path.join(inputs, "opn.vgm"), "20000", "50", "single", "ssg"]);
// For the log played against the PSG files: two seconds of steady tones at
// 50 Hz, A loud at period 284, B quiet, A's level written again each frame;
// on the SSG of a YM2203 of 3,993,600 Hz (the SSG at 1,996,800 Hz: A at 439
// Hz), and on a YM2149 of 2 MHz with pin 26 low (A at 220 Hz).
const STEADY_PERIOD = 284;
function steadyTones(opcode) {
  const commands = [];
  const write = (register, value) => commands.push(opcode, register, value);
  write(7, 0x3c);
  write(0, STEADY_PERIOD & 0xff);
  write(1, STEADY_PERIOD >> 8);
  write(2, 190);
  write(9, 10);
  for (let frame = 0; frame < 100; frame++) {
    write(8, 15);
    commands.push(0x63);
  }
  return commands;
}
fs.writeFileSync(path.join(inputs, "ssg steady.vgm"), vgm(steadyTones(0x55), { clock: 0, ym2203Clock: 3993600 }));
fs.writeFileSync(path.join(inputs, "ym steady.vgm"), vgm(steadyTones(0xa0), { clock: 2000000, chipType: 0x10, chipFlags: 0x11 }));
// The same on an SN76489 of 3,579,545 Hz: tone 0 loud at N = 254 (440 Hz),
// tone 1 quiet at N = 190 and 191 in turn (a write that changes no AY
// register makes no frame of the PSG).
const SN_STEADY_N = 254;
function snSteadyTones() {
  const commands = [];
  const write = (...bytes) => bytes.forEach((byte) => commands.push(0x50, byte));
  write(0x80 | (SN_STEADY_N & 15), SN_STEADY_N >> 4, 0x90, 0xa0 | (190 & 15), 190 >> 4, 0xb8);
  for (let frame = 0; frame < 100; frame++) {
    write(0xa0 | ((190 + (frame & 1)) & 15));
    commands.push(0x63);
  }
  const file = vgm(commands, { clock: 0 });
  file.writeUInt32LE(3579545, 0x0c);
  return file;
}
fs.writeFileSync(path.join(inputs, "sn steady.vgm"), snSteadyTones());

// What the command line prints and writes for each, run on the same file
// under the same name, in a folder of its own for its outputs, with options.
function commandLine(file, options = []) {
  const dir = fs.mkdtempSync(path.join(work, "cli-"));
  fs.symlinkSync(path.join(inputs, file), path.join(dir, file));
  const tickdump = path.join(linuxBuild, "tickdump");
  const [program, args] = inPageMemory.has(file)
    ? ["sh", ["-c", `ulimit -v ${PAGE_MEMORY_KB} && exec "$0" "$@"`, tickdump, ...options, file]]
    : [tickdump, [...options, file]];
  const started = process.hrtime.bigint();
  let report;
  let status = 0;
  try {
    report = execFileSync(program, args, { cwd: dir, encoding: "utf8" });
  } catch (error) {
    report = error.stdout;
    status = error.status;
  }
  const milliseconds = Number(process.hrtime.bigint() - started) / 1e6;
  const outputs = fs.readdirSync(dir).filter((f) => f.endsWith(".psg")).sort()
    .map((f) => ({ name: f, path: path.join(dir, f), bytes: fs.readFileSync(path.join(dir, f)) }));
  return { report, status, outputs, milliseconds };
}

const files = fs.readdirSync(inputs).sort();
const expected = Object.fromEntries(files.map((file) => [file, commandLine(file)]));
const psgDir = path.join(work, "psg");
fs.mkdirSync(psgDir);
const psgs = damagedPsgs(psgDir, expected["demo.vgm"].outputs[0].bytes).map((name) => ({ name, path: path.join(psgDir, name) }));

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"],
});
const context = await browser.newContext({ viewport: { width: 1000, height: 900 } });
await context.setOffline(true);
const page = await context.newPage();
const foreignRequests = [];
const pageUrl = new URL(`file://${pageDir}/`).href;
page.on("request", (request) => {
  const url = request.url();
  if (!url.startsWith(pageUrl) && !url.startsWith("blob:") && !url.startsWith("data:")) foreignRequests.push(url);
});
const pageErrors = [];
page.on("pageerror", (error) => pageErrors.push(error.message));
page.on("console", (message) => {
  if (message.type() === "error") pageErrors.push(message.text());
});

await page.goto(`${pageUrl}index.html`);
await page.keyboard.press("Tab");
const focused = await page.evaluate(() => document.activeElement.id);
const labelled = await page.evaluate(() => document.querySelector('label[for="files"]')?.textContent);
check("the file chooser takes the focus from the keyboard and is labelled", () => {
  assert.equal(focused, "files");
  assert.ok(labelled);
});

await page.setInputFiles("#files", files.map((file) => path.join(inputs, file)));
await page.waitForFunction((count) => document.querySelectorAll(".result[data-state]").length === count,
  files.length, { timeout: 120000 });
const status = await page.textContent("#status");
const failedCount = files.filter((file) => expected[file].status !== 0).length;
// A log with no AY-3-8910 whose header names a chip an option converts: the report's hint line.
const holdsNoAy = (file) => / converts its (SSG|SN76489)$/m.test(expected[file].report);
const noAyCount = files.filter(holdsNoAy).length;
check("the page counts the files converted, those that failed and those with no AY-3-8910", () =>
  assert.match(status, new RegExp(`^${files.length - failedCount - noAyCount} files converted, ${failedCount} failed, ` +
    `${noAyCount} with no AY-3-8910 \\(see their cards\\)\\.`)));

const sections = await page.$$eval(".result", (nodes) => nodes.map((node) => ({
  title: node.querySelector("h2").textContent,
  state: node.dataset.state,
  report: node.querySelector(".report")?.textContent ?? null,
  links: [...node.querySelectorAll("a[download]")].map((a) => ({ name: a.getAttribute("download"), href: a.href })),
  estimate: node.querySelector(".plot .estimate")?.dataset.estimate ?? null,
  plotted: Boolean(node.querySelector(".plot svg")),
  milliseconds: Number(/Converted in (\d+) ms/.exec(node.querySelector(".timing")?.textContent ?? "")?.[1]),
})));

async function linkBytes(href) {
  const base64 = await page.evaluate(async (url) => {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, href);
  return Buffer.from(base64, "base64");
}

for (const file of files) {
  const section = sections.find((s) => s.title === file || s.title.startsWith(`${file} (`));
  const cli = expected[file];
  check(`${file}: shown on the page`, () => assert.ok(section));
  if (!section) continue;
  check(`${file}: the report equals the command line's`, () => assert.equal(section.report, cli.report));
  check(`${file}: the links name the command line's files`, () =>
    assert.deepEqual(section.links.map((l) => l.name).sort(), cli.outputs.map((o) => o.name)));
  for (const output of cli.outputs) {
    const link = section.links.find((l) => l.name === output.name);
    if (!link) continue;
    const bytes = await linkBytes(link.href);
    check(`${file}: ${output.name} is byte for byte the command line's (${output.bytes.length} bytes)`,
      () => assert.ok(bytes.equals(output.bytes)));
  }
  const estimateLine = /estimated frame rate = (\S+) samples/.exec(cli.report);
  if (cli.status === 0 && estimateLine[1].includes("nan")) {
    check(`${file}: the plot is there and says there is no estimate`, () => {
      assert.ok(section.plotted);
      assert.equal(section.estimate, null);
    });
  } else if (cli.status === 0) {
    check(`${file}: the plot is there and marks the estimate ${estimateLine[1]}`, () => {
      assert.ok(section.plotted);
      assert.equal(Number(section.estimate).toFixed(1), estimateLine[1]);
    });
  } else {
    check(`${file}: rejected, without a link`, () => {
      assert.equal(section.state, "rejected");
      assert.equal(section.links.length, 0);
    });
  }
}

// A folder converts whole, as the command line converts it: chosen (the
// folder chooser) and dropped (its entries read a batch at a time); a file
// of it keeps its path, and its PSG files are named as the command line
// names those of a file found in a folder.
const folderRoot = path.join(work, "folder");
const album = path.join(folderRoot, "album");
fs.mkdirSync(path.join(album, "disc 2"), { recursive: true });
fs.mkdirSync(path.join(album, "a.vgm.d"));
fs.copyFileSync(path.join(inputs, "demo.vgm"), path.join(album, "demo.vgm"));
fs.copyFileSync(path.join(inputs, "demo.vgm"), path.join(album, "a.vgm.d/inner.vgm"));
execFileSync(path.join(linuxBuild, "bench/make_vgm"), [path.join(work, "duo.vgm"), "20000", "60", "dual"]);
fs.writeFileSync(path.join(album, "disc 2/duo.vgz"), zlib.gzipSync(fs.readFileSync(path.join(work, "duo.vgm"))));
fs.writeFileSync(path.join(album, "notes.txt"), "not music\n");
fs.copyFileSync(expected["demo.vgm"].outputs[0].path, path.join(album, "old.psg"));
// The folder as a tree of names, the files' bytes at the leaves.
const treeOf = (dir) => Object.fromEntries(fs.readdirSync(dir, { withFileTypes: true }).map((entry) =>
  [entry.name, entry.isDirectory() ? treeOf(path.join(dir, entry.name)) : [...fs.readFileSync(path.join(dir, entry.name))]]));
const albumTree = treeOf(album);
// The command line over a copy of the folder: each file's report, and every
// PSG file written, by its path.
const cliFolder = fs.mkdtempSync(path.join(work, "cli-folder-"));
fs.cpSync(album, path.join(cliFolder, "album"), { recursive: true });
const folderRun = execFileSync(path.join(linuxBuild, "tickdump"), ["album"], { cwd: cliFolder, encoding: "utf8" });
const folderReports = Object.fromEntries([...folderRun.matchAll(/^== (.*) ==\n((?:(?!==).*\n)*)/gm)]
  .filter((match) => !/^\d+ files? converted/.test(match[1])).map((match) => [match[1], match[2]]));
const folderPsgs = fs.readdirSync(cliFolder, { recursive: true }).filter((f) => f.endsWith(".psg") && f !== "album/old.psg").sort()
  .map((name) => ({ name, bytes: fs.readFileSync(path.join(cliFolder, name)) }));
const sectionsOfFolder = () => page.$$eval(".result", (nodes) => nodes.filter((node) => node.querySelector("h2").textContent.startsWith("album/"))
  .map((node) => ({ title: node.querySelector("h2").textContent, state: node.dataset.state,
    report: node.querySelector(".report")?.textContent, links: [...node.querySelectorAll("a[download]")]
      .map((a) => ({ path: a.textContent, name: a.getAttribute("download"), href: a.href })) })));
async function settled(count) {
  await page.waitForFunction((n) => document.querySelectorAll(".result[data-state]").length === n, count, { timeout: 60000 });
}
const beforeFolder = await page.$$eval(".result[data-state]", (nodes) => nodes.length);
await page.setInputFiles("#folder", album);
await settled(beforeFolder + Object.keys(folderReports).length);
await page.evaluate((tree) => {
  const entryOf = (fullPath, node) => {
    const name = fullPath.slice(fullPath.lastIndexOf("/") + 1);
    if (Array.isArray(node)) {
      return { isDirectory: false, isFile: true, name, fullPath, file: (settle) => settle(new File([new Uint8Array(node)], name)) };
    }
    return { isDirectory: true, isFile: false, name, fullPath, createReader() {
      const batches = Object.entries(node).map(([child, inside]) => [entryOf(`${fullPath}/${child}`, inside)]);
      return { readEntries: (settle) => settle(batches.shift() ?? []) };
    } };
  };
  const drop = new Event("drop", { bubbles: true, cancelable: true });
  const folder = entryOf("/album", tree);
  Object.defineProperty(drop, "dataTransfer", { value: { items: [{ kind: "file", webkitGetAsEntry: () => folder, getAsFile: () => null }] } });
  document.querySelector("main").dispatchEvent(drop);
}, albumTree);
await settled(beforeFolder + 2 * Object.keys(folderReports).length);
const folderSections = await sectionsOfFolder();
check("a folder chosen and a folder dropped convert whole, each file by its path, as the command line converts the folder", () => {
  const titles = Object.keys(folderReports);
  assert.deepEqual(titles, ["album/a.vgm.d/inner.vgm", "album/demo.vgm", "album/disc 2/duo.vgz"]);
  assert.deepEqual(folderSections.map((s) => s.title), [...titles, ...titles].map((t) => t.replace(/\.vgz$/, ".vgz (converted as album/disc 2/duo.vgm)")));
  for (const section of folderSections) {
    assert.equal(section.report, folderReports[section.title.replace(/ \(converted as .*/, "")], section.title);
    for (const link of section.links) assert.equal(link.name, path.basename(link.path));
  }
  assert.deepEqual(folderSections.flatMap((s) => s.links.map((l) => l.path)).sort(), [...folderPsgs, ...folderPsgs].map((p) => p.name).sort());
});
for (const link of folderSections.slice(0, 3).flatMap((s) => s.links)) {
  const bytes = await linkBytes(link.href);
  check(`${link.path}: byte for byte the command line's`, () => assert.ok(bytes.equals(folderPsgs.find((p) => p.name === link.path).bytes)));
}

// "Download all": one ZIP of every PSG file on the page, at the paths the
// command line writes them to (the folder's twice, kept once).
const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-all")]);
const unzipped = path.join(work, "download-all");
execFileSync("unzip", ["-q", await download.path(), "-d", unzipped]);
const zipped = fs.readdirSync(unzipped, { recursive: true }).filter((f) => fs.statSync(path.join(unzipped, f)).isFile()).sort();
// The silent PSG files of a log with no AY-3-8910 are kept out.
const wantedInZip = [...files.filter((file) => !holdsNoAy(file)).flatMap((file) => expected[file].outputs), ...folderPsgs];
check(`"Download all" gives a ZIP of every PSG file on the page, named and byte for byte as the command line writes them (${zipped.length} files)`, () => {
  assert.equal(download.suggestedFilename(), "psg-files.zip");
  assert.deepEqual(zipped, wantedInZip.map((psg) => psg.name).sort());
  for (const psg of wantedInZip) assert.ok(fs.readFileSync(path.join(unzipped, psg.name)).equals(psg.bytes), psg.name);
});

// A PSG file opened on the page saves as VGM: the library's file with the
// defaults (1,773,400 Hz, 50 Hz) and the title of the file's name, which
// tickdump converts back to the same PSG; a damaged one says why not.
const vgmDir = fs.mkdtempSync(path.join(work, "vgm-"));
fs.copyFileSync(expected["demo.vgm"].outputs[0].path, path.join(vgmDir, "song.psg"));
fs.writeFileSync(path.join(vgmDir, "cut short.psg"), fs.readFileSync(path.join(psgDir, "cut.psg")));
const beforePsgs = await page.$$eval(".result[data-state]", (nodes) => nodes.length);
await page.setInputFiles("#files", ["song.psg", "cut short.psg"].map((name) => path.join(vgmDir, name)));
await settled(beforePsgs + 2);
const saveVgmLine = (title) => page.locator(".result", { has: page.locator(`h2:text-is("${title}")`) }).locator(".save-vgm");
const [vgmDownload] = await Promise.all([page.waitForEvent("download"), saveVgmLine("song.psg").locator("button").click()]);
const savedVgm = fs.readFileSync(await vgmDownload.path());
execFileSync(path.join(linuxBuild, "bench/psg_to_vgm"), ["library.vgm", "song.psg", "--title", "song"], { cwd: vgmDir, stdio: "ignore" });
fs.writeFileSync(path.join(vgmDir, "saved.vgm"), savedVgm);
execFileSync(path.join(linuxBuild, "tickdump"), ["saved.vgm"], { cwd: vgmDir });
await saveVgmLine("cut short.psg").locator("button").click();
await saveVgmLine("cut short.psg").locator(".failure:not(:empty)").waitFor();
const cutVgm = await saveVgmLine("cut short.psg").locator(".failure").textContent();
const libraryFailure = spawnSync(path.join(linuxBuild, "bench/psg_to_vgm"), ["cut.vgm", "cut short.psg"], { cwd: vgmDir, encoding: "utf8" });
check("Save as VGM gives song.vgm, the library's bytes, which convert back to the same PSG; a damaged PSG says why not", () => {
  assert.equal(vgmDownload.suggestedFilename(), "song.vgm");
  assert.ok(savedVgm.equals(fs.readFileSync(path.join(vgmDir, "library.vgm"))));
  assert.ok(fs.readFileSync(path.join(vgmDir, "saved.psg")).equals(fs.readFileSync(path.join(vgmDir, "song.psg"))));
  assert.equal(libraryFailure.status, 1);
  assert.equal(cutVgm, `No VGM file: ${libraryFailure.stderr.replace(/^cut short\.psg: /, "").trim()}`);
});

check("a gzip .vgz is titled as the .vgm it holds, any other file as it is", () => {
  const titled = ["packed.vgz", "members.vgz", "plain.vgz", "gzipped.vgm", "bomb.vgz", "too large.vgm"];
  assert.deepEqual(titled.map((file) => sections.find((s) => s.title.startsWith(file)).title),
    ["packed.vgz (converted as packed.vgm)", "members.vgz (converted as members.vgm)", "plain.vgz", "gzipped.vgm",
      "bomb.vgz", "too large.vgm"]);
});
// Both modes' timing, per chip, in the words of the command line's --timing.
const timingLine = (report) => [...report.matchAll(/^timing of chip \d: (.*)$/gm)].map((match) => match[1]);
for (const file of ["demo.vgm", "duet.vgm", "two chips.vgm", "wandering.vgm", "no-estimate.vgm", "port write.vgm"]) {
  const shown = await page.$$eval(".result", (nodes, title) => {
    const node = nodes.find((n) => n.querySelector("h2").textContent === title);
    const rows = [...node.querySelectorAll(".timing-figures tr[data-chip]")];
    const chips = new Set(rows.map((row) => row.dataset.chip)).size;
    return [0, 1].map((mode) => Array.from({ length: chips }, (_, chip) => rows.filter((row) => row.dataset.chip === String(chip))
      .map((row) => row.querySelector(`td[data-mode="${mode}"]`).textContent).filter(Boolean).join("; ")));
  }, file);
  const wanted = [timingLine(commandLine(file, ["--timing"]).report), timingLine(commandLine(file, ["--timing", "--keep-time"]).report)];
  check(`${file}: the timing of both modes is the command line's --timing`, () => assert.deepEqual(shown, wanted));
}
const landings = await page.$$eval(".result", (nodes) => nodes.filter((n) => n.querySelector("h2").textContent === "duet.vgm")
  .map((node) => ({
    traces: [...node.querySelectorAll(".landings path.landing")].map((trace) => trace.getAttribute("d").length),
    band: Boolean(node.querySelector(".landings .frame-band")),
    label: node.querySelector(".landings svg").getAttribute("aria-label"),
    caption: node.querySelector(".landings figcaption").textContent,
  }))[0]);
check("the picture of the landings draws a trace per chip and the one-frame band, and says it in words", () => {
  assert.equal(landings.traces.length, 2);
  assert.ok(landings.traces.every((length) => length > 100), landings.traces.join(", "));
  assert.ok(landings.band);
  assert.match(landings.label, /^When each write of duet\.vgm plays against its time in the log, default slicing at .*chip 2: writes land/);
  assert.equal(landings.caption, landings.label);
});
const loopFrame = await page.locator(".result", { has: page.locator('h2:text-is("port write.vgm")') }).locator(".player")
  .getAttribute("data-loop-frame");
check("the player loops where the conversion put the loop, not at the log's own R14 = 0 write", () => assert.equal(loopFrame, "2"));

const resultSection = (title) => page.locator(".result", { has: page.locator(`h2:text-is("${title}")`) });
// The log itself plays, through the same chip core, from the moment the PSG
// files were at; switching back keeps the moment too.
const duetPlayer = resultSection("duet.vgm").locator(".player");
await duetPlayer.locator('input[type="range"]').evaluate((slider) => {
  slider.value = "100";
  slider.dispatchEvent(new Event("change"));
});
await duetPlayer.locator("select.source").selectOption("log");
const kept = Number(await duetPlayer.locator('input[type="range"]').inputValue());
await duetPlayer.locator("button.play").click();
await page.waitForFunction(() => playback.chunks.length > 0 && playback.context.currentTime > 0, null, { timeout: 10000 });
await page.waitForTimeout(500);
const logState = await duetPlayer.getAttribute("data-state");
const logSound = await page.evaluate(() => playback.chunks.some((chunk) => chunk.source.buffer.getChannelData(0).some((v) => Math.abs(v) > 0.01)));
await duetPlayer.locator("select.source").selectOption("psg");
const switched = Number(await duetPlayer.locator('input[type="range"]').inputValue());
await duetPlayer.locator("button.play").click();
await duetPlayer.locator('input[type="range"]').evaluate((slider) => {
  slider.value = "0";
  slider.dispatchEvent(new Event("change"));
});
check("the player plays the log as logged from the same moment, and switches back there", () => {
  assert.equal(kept, 100);
  assert.equal(logState, "playing");
  assert.ok(logSound, "the log's chunks hold sound");
  assert.ok(switched > 100 && switched < 150, `at frame ${switched}`);
});

// The mode and the rate convert again: the report and the download follow,
// named as the command line names them.
async function convertAgain(title, change) {
  const section = resultSection(title);
  const before = await section.getAttribute("data-conversions");
  await change(section);
  await page.waitForFunction(([name, count]) => [...document.querySelectorAll(".result")]
    .find((n) => n.querySelector("h2").textContent === name)?.getAttribute("data-conversions") !== count, [title, before]);
  return shownConversion(section);
}
async function shownConversion(section) {
  const report = await section.locator(".report").textContent();
  const estimate = await section.locator(".plot .estimate").getAttribute("data-estimate");
  const links = await section.locator("a[download]").evaluateAll((nodes) => nodes.map((a) => ({ name: a.getAttribute("download"), href: a.href })));
  return { report, estimate, links: await Promise.all(links.map(async (l) => ({ ...l, bytes: await linkBytes(l.href) }))) };
}
const switches = [
  ["keep the log's time", ["--keep-time"], (section) => section.getByLabel("Keep the log's time").check()],
  ["60 Hz", ["--keep-time", "--rate", "60"], (section) => section.locator(".conversion-settings select[id$=-rate]").selectOption("60")],
  ["a typed 48.828 Hz", ["--keep-time", "--rate", "48.828"], async (section) => {
    await section.locator(".conversion-settings select[id$=-rate]").selectOption("typed");
    await section.getByLabel("Frame rate in Hz").fill("48.828");
    await section.getByLabel("Frame rate in Hz").press("Enter");
    await section.getByLabel("Frame rate in Hz").blur();
  }],
  ["default slicing", ["--rate", "48.828"], (section) => section.getByLabel("Default slicing").check()],
];
// The URLs the page lets go, from here on.
await page.evaluate(() => {
  self.revokedUrls = [];
  const revoke = URL.revokeObjectURL.bind(URL);
  URL.revokeObjectURL = (url) => {
    self.revokedUrls.push(url);
    revoke(url);
  };
});
let previous = (await shownConversion(resultSection("wandering.vgm"))).links;
for (const [what, options, change] of switches) {
  const cli = commandLine("wandering.vgm", options);
  const shown = await convertAgain("wandering.vgm", change);
  const revoked = await page.evaluate(() => self.revokedUrls);
  check(`switching to ${what} converts again as ${options.join(" ")} does, and lets the earlier downloads go`, () => {
    assert.equal(shown.report, cli.report);
    assert.deepEqual(shown.links.map((l) => l.name), cli.outputs.map((o) => o.name));
    assert.ok(shown.links.every((l, i) => l.bytes.equals(cli.outputs[i].bytes)));
    assert.ok(!shown.links[0].bytes.equals(previous[0].bytes), "the download changed");
    assert.equal(Number(shown.estimate).toFixed(1), /estimated frame rate = (\S+) samples/.exec(cli.report)[1], "the waits' plot marks the estimate");
    for (const { href } of previous) assert.ok(revoked.includes(href), `${href} was not revoked`);
  });
  previous = shown.links;
}
// What --rate refuses: too slow, an exponent, a sign, a unit.
const REFUSED_RATES = ["0.0001", "5e1", "1e-3", "4.41e4", "+50", "50 Hz", "1.2.3"];
for (const rate of REFUSED_RATES) {
  const cli = commandLine("wandering.vgm", ["--rate", rate]);
  check(`--rate refuses ${rate} too`, () => {
    assert.equal(cli.status, 1);
    assert.ok(cli.report.startsWith(`--rate=${rate}: give a decimal number of Hz from 0.001 to 44100`), cli.report);
  });
}
const refused = await page.evaluate(async (rates) => {
  const node = [...document.querySelectorAll(".result")].find((n) => n.querySelector("h2").textContent === "wandering.vgm");
  const typed = node.querySelector(".conversion-settings input[id$=-typed]");
  const problem = node.querySelector(".rate-problem");
  const count = node.dataset.conversions;
  const problems = [];
  for (const rate of rates) {
    problem.textContent = "";
    typed.value = rate;
    typed.dispatchEvent(new Event("change"));
    for (let waited = 0; !problem.textContent && waited < 5000; waited += 20) await new Promise((settle) => setTimeout(settle, 20));
    problems.push(problem.textContent);
  }
  await new Promise((settle) => setTimeout(settle, 300));
  return { problems, same: node.dataset.conversions === count };
}, REFUSED_RATES);
check(`the rates --rate refuses are refused, without converting: ${REFUSED_RATES.join(", ")}`, () => {
  refused.problems.forEach((problem, i) => assert.match(problem, /from 0\.001 to 44100/, REFUSED_RATES[i]));
  assert.ok(refused.same);
});

// The machine played on and the SSG of an OPN chip convert again as --clock
// and --ssg do, the settings chosen before kept.
function sameAsCommandLine(shown, cli) {
  assert.equal(shown.report, cli.report);
  assert.deepEqual(shown.links.map((l) => l.name), cli.outputs.map((o) => o.name));
  assert.ok(shown.links.every((l, i) => l.bytes.equals(cli.outputs[i].bytes)));
}
const msx = await convertAgain("wandering.vgm", (section) => section.getByLabel("Play on", { exact: true }).selectOption({ label: "MSX, 1,789,772 Hz" }));
const msxPlayer = await resultSection("wandering.vgm").locator(".clock-note").first().textContent();
check("choosing the MSX converts again as --clock=1789772 does, and the player plays at its clock", () => {
  sameAsCommandLine(msx, commandLine("wandering.vgm", ["--rate", "48.828", "--clock=1789772"]));
  assert.match(msxPlayer, /^Chip clock 1,789,772 Hz, as converted\./);
});
// What --clock refuses: a fraction, none, past a VGM clock field, an
// exponent, a sign, a unit.
const REFUSED_CLOCKS = ["1773400.5", "0", "1073741824", "1.7734e6", "+1773400", "1773400 Hz"];
for (const clock of REFUSED_CLOCKS) {
  const cli = commandLine("wandering.vgm", ["--clock", clock]);
  check(`--clock refuses ${clock} too`, () => {
    assert.equal(cli.status, 1);
    assert.ok(cli.report.startsWith(`--clock=${clock}: give a whole number of Hz from 1 to 1073741823`), cli.report);
  });
}
const refusedClock = await page.evaluate(async (clocks) => {
  const node = [...document.querySelectorAll(".result")].find((n) => n.querySelector("h2").textContent === "wandering.vgm");
  const select = node.querySelector(".conversion-settings select[id$=-clock]");
  select.value = "typed";
  select.dispatchEvent(new Event("change"));
  const typed = node.querySelector(".conversion-settings input[id$=-typed-clock]");
  const problem = node.querySelector(".clock-problem");
  const count = node.dataset.conversions;
  const problems = [];
  for (const clock of clocks) {
    problem.textContent = "";
    typed.value = clock;
    typed.dispatchEvent(new Event("change"));
    for (let waited = 0; !problem.textContent && waited < 5000; waited += 20) await new Promise((settle) => setTimeout(settle, 20));
    problems.push(problem.textContent);
  }
  await new Promise((settle) => setTimeout(settle, 300));
  return { problems, same: node.dataset.conversions === count };
}, REFUSED_CLOCKS);
check(`the clocks --clock refuses are refused, without converting: ${REFUSED_CLOCKS.join(", ")}`, () => {
  refusedClock.problems.forEach((problem, i) => assert.match(problem, /whole number of Hz from 1 to 1073741823/, REFUSED_CLOCKS[i]));
  assert.ok(refusedClock.same);
});
const typedClock = await convertAgain("wandering.vgm", async (section) => {
  await section.getByLabel("Chip clock in Hz").fill("1000000");
  await section.getByLabel("Chip clock in Hz").press("Enter");
  await section.getByLabel("Chip clock in Hz").blur();
});
check("a typed clock of 1000000 Hz converts again as --clock=1000000 does", () =>
  sameAsCommandLine(typedClock, commandLine("wandering.vgm", ["--rate", "48.828", "--clock=1000000"])));
const opnSection = resultSection("opn.vgm");
const ssgChoice = await opnSection.getByLabel("the SSG of the YM2203").count();
const labels = async (section) => ({
  clock: await section.locator(".clock-note").first().textContent(),
  chip: await section.locator(".chip-note").textContent(),
  own: await section.locator(".conversion-settings select[id$=-clock] option").first().textContent(),
});
const beforeSsg = await labels(opnSection);
const ssg = await convertAgain("opn.vgm", (section) => section.getByLabel("the SSG of the YM2203").check());
const afterSsg = await labels(opnSection);
check("a file with an SSG offers it, and choosing it converts again as --ssg does, played at the SSG's clock", () => {
  assert.equal(ssgChoice, 1);
  sameAsCommandLine(ssg, commandLine("opn.vgm", ["--ssg"]));
  assert.notEqual(ssg.report, expected["opn.vgm"].report);
  assert.match(afterSsg.clock, /^Chip clock 1,996,800 Hz, the clock of the YM2203's SSG\./);
});
check("the labels name what plays: no chip named before choosing the SSG, the SSG and its clock after", () => {
  assert.deepEqual(beforeSsg, { clock: "The file gives a chip clock of 0 Hz: played at 1,773,400 Hz.",
    chip: "Plays as the AY-3-8910 (the file's header names none).", own: "the file's clock, none given" });
  assert.deepEqual(afterSsg, { clock: "Chip clock 1,996,800 Hz, the clock of the YM2203's SSG.",
    chip: "Plays as the YM2149 (the YM2203's SSG is of the YM2149's kind).", own: "the clock of the YM2203's SSG, 1,996,800 Hz" });
});

// The log against the PSG files, from the same frame: the writes converted,
// through the same chip at the same clock and level. What a player sends out,
// both sides summed, as the playback worker rendered it, for about 0.8 s.
async function heardFrom(title, source, frame) {
  const player = resultSection(title).locator(".player");
  await player.locator("select.source").selectOption(source);
  await player.locator('input[type="range"]').evaluate((slider, value) => {
    slider.value = String(value);
    slider.dispatchEvent(new Event("change"));
  }, frame);
  await page.evaluate(() => {
    self.heard = [];
    const queue = queueChunk;
    self.queueChunk = (chunk) => {
      if (chunk.session === playback.session) self.heard.push(Array.from(chunk.left, (left, i) => left + chunk.right[i]));
      queue(chunk);
    };
    self.unhear = () => (self.queueChunk = queue);
  });
  await player.locator("button.play").click();
  await page.waitForFunction(() => self.heard.flat().length >= 0.8 * playback.context.sampleRate, null, { timeout: 10000 });
  await player.locator("button.play").click();
  const { samples, rate } = await page.evaluate(() => {
    self.unhear();
    return { samples: self.heard.flat(), rate: playback.context.sampleRate };
  });
  await player.locator("select.source").selectOption("psg");
  return { rms: Math.sqrt(samples.reduce((sum, v) => sum + v * v, 0) / samples.length),
    peak: Math.max(...samples.map(Math.abs)), pitch: dominantFrequency(samples, rate) };
}
// The strongest frequency (Hz) of a Hann-windowed FFT of the first 2^15 samples.
function dominantFrequency(samples, rate) {
  const size = 1 << 15;
  const re = new Float64Array(size), im = new Float64Array(size);
  for (let i = 0; i < Math.min(size, samples.length); i++) re[i] = samples[i] * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (size - 1)));
  fft(re, im);
  let best = 1;
  for (let k = 2; k < size / 2; k++) if (re[k] ** 2 + im[k] ** 2 > re[best] ** 2 + im[best] ** 2) best = k;
  return (best * rate) / size;
}
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let length = 2; length <= n; length <<= 1) {
    for (let k = 0; k < length / 2; k++) {
      const wr = Math.cos((-2 * Math.PI * k) / length), wi = Math.sin((-2 * Math.PI * k) / length);
      for (let a = k; a < n; a += length) {
        const b = a + length / 2;
        const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
}
const logAgainstPsg = [];
await convertAgain("ssg steady.vgm", (section) => section.getByLabel("the SSG of the YM2203").check());
await convertAgain("sn steady.vgm", (section) => section.getByLabel("the SN76489", { exact: true }).check());
const snLogOption = await resultSection("sn steady.vgm").locator('.player select.source option[value="log"]').textContent();
check("an SN76489 card offers its log, named as played through an SN76489", () =>
  assert.equal(snLogOption, "the log, as logged: the SN76489 log, through an SN76489"));
for (const [title, frame, pitch] of [["ssg steady.vgm", 10, 1996800 / 16 / STEADY_PERIOD], ["ym steady.vgm", 10, 1000000 / 16 / STEADY_PERIOD],
  ["sn steady.vgm", 10, 3579545 / 32 / SN_STEADY_N],
  ["duet.vgm", 100, null]]) {
  const psg = await heardFrom(title, "psg", frame);
  const log = await heardFrom(title, "log", frame);
  logAgainstPsg.push({ title, psg, log });
  check(`${title}: the log plays as loud as the PSG files${pitch ? ", at their pitch" : ""}, unclipped`, () => {
    assert.ok(psg.rms > 0.05, `the PSG files' RMS ${psg.rms}`);
    assert.ok(Math.abs(log.rms / psg.rms - 1) < 0.1, `RMS ${log.rms} against the PSG files' ${psg.rms}`);
    // Two chips' music, both sides summed, has no one strongest note.
    if (pitch) {
      assert.ok(Math.abs(log.pitch / psg.pitch - 1) < 0.01, `${log.pitch} Hz against the PSG files' ${psg.pitch} Hz`);
      assert.ok(Math.abs(psg.pitch / pitch - 1) < 0.01, `the PSG files at ${psg.pitch} Hz, not ${pitch}`);
    }
    assert.ok(log.peak < 0.99, `a peak of ${log.peak}`);
  });
}
for (const { title, psg, log } of logAgainstPsg) {
  console.log(`${title}: the log at ${log.pitch.toFixed(1)} Hz, RMS ${log.rms.toFixed(4)}, peak ${log.peak.toFixed(3)}; ` +
    `the PSG files at ${psg.pitch.toFixed(1)} Hz, RMS ${psg.rms.toFixed(4)}, peak ${psg.peak.toFixed(3)}`);
}
const noSsgChoice = await resultSection("wandering.vgm").getByLabel(/SSG/).count();
check("a file without an SSG offers none", () => assert.equal(noSsgChoice, 0));

const large = sections.find((s) => s.title === "large.vgm");
console.log(`10 MB file: ${large?.milliseconds} ms in the page, ${expected["large.vgm"].milliseconds.toFixed(0)} ms on the command line (whole process)`);

check("the page requested nothing outside its own files", () => assert.deepEqual(foreignRequests, []));
check("the page reported no error", () => assert.deepEqual(pageErrors, []));

// A file dropped anywhere on the page is converted like a chosen one.
const demoBytes = [...demo];
async function drop(name) {
  const transfer = await page.evaluateHandle(([bytes, fileName]) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], fileName));
    return data;
  }, [demoBytes, name]);
  const before = await page.$$eval(".result[data-state]", (nodes) => nodes.length);
  await page.dispatchEvent("main", "drop", { dataTransfer: transfer });
  await page.waitForFunction((count) => document.querySelectorAll(".result[data-state]").length === count,
    before + 1, { timeout: 60000 });
  return page.$eval(".result:last-child", (node) => ({ state: node.dataset.state,
    text: node.querySelector(".failure")?.textContent, report: node.querySelector(".report")?.textContent,
    link: node.querySelector("a[download]")?.getAttribute("download") }));
}
const dropped = await drop("dropped.vgm");
check("a dropped file is converted like a chosen one", () => {
  assert.equal(dropped.report, expected["demo.vgm"].report);
  assert.equal(dropped.link, "dropped.psg");
});

// The dropped file, the folders' files and the PSG files saved as VGM have players too.
await checkPlayers({ page, check, linuxBuild, work, expected, psgs, pageUrl, pageDir, morePlayers: 1 + folderSections.length + 2 });
check("the page reported no error while playing", () => assert.deepEqual(pageErrors, []));

// A conversion worker that fails (here made to throw at the next file): the
// page says why, counts the file as failed, and a fresh worker converts the next.
for (const worker of page.workers()) {
  await worker.evaluate(() => {
    const answer = self.onmessage;
    self.onmessage = (event) => {
      if (event.data.type === "convert") throw new Error("the test breaks the converter");
      answer(event);
    };
  });
}
const broken = await drop("broken.vgm");
const next = await drop("next.vgm");
const afterFailure = await page.textContent("#status");
check("a failed worker is told on the page, and the next file is converted", () => {
  assert.equal(broken.state, "failed");
  assert.match(broken.text, /^the converter stopped: .*the test breaks the converter/);
  assert.equal(next.state, "converted");
  assert.equal(next.report, expected["demo.vgm"].report);
  // Converted since the count above: the folder's files, the dropped file, the YM file of the players' checks and
  // next.vgm; the logs with no AY-3-8910 count as converted once their SSG is chosen.
  assert.match(afterFailure, new RegExp(`^${files.length - failedCount + folderSections.length + 3} files converted, ${failedCount + 1} failed\\b`));
});
console.log(`a failed worker: "${broken.text}"`);

// The playback worker failing the same way: the player says why and stops,
// and the next Play starts a fresh worker.
for (const worker of page.workers()) {
  await worker.evaluate(() => {
    const answer = self.onmessage;
    self.onmessage = (event) => {
      if (event.data.type === "play") throw new Error("the test breaks the player");
      answer(event);
    };
  });
}
const demoPlayer = page.locator(".result", { has: page.locator('h2:text-is("demo.vgm")') }).locator(".player");
await demoPlayer.locator("button.play").click();
await page.waitForFunction((node) => node.dataset.state === "paused", await demoPlayer.elementHandle(), { timeout: 10000 });
const playbackNote = await demoPlayer.locator(".wav-note").textContent();
await demoPlayer.locator("button.play").click();
const playsAgain = await page.waitForFunction((node) => node.dataset.state === "playing", await demoPlayer.elementHandle(),
  { timeout: 10000 }).then(() => true, () => false);
await demoPlayer.locator("button.play").click();
check("a failed playback worker is told in its player, and Play works again", () => {
  assert.match(playbackNote, /^The playback stopped: .*the test breaks the player/);
  assert.ok(playsAgain);
});
check("the page reported no error when its workers failed", () => assert.deepEqual(pageErrors, []));

// A setting changed on one file the moment the next starts converting: the
// change waits its turn in the worker, and each report holds its own file's
// lines, as the command line prints them.
fs.copyFileSync(path.join(inputs, "wandering.vgm"), path.join(inputs, "changed.vgm"));
for (const busy of ["busy 1.vgm", "busy 2.vgm"]) fs.copyFileSync(path.join(inputs, "large.vgm"), path.join(inputs, busy));
const changedAt = page.evaluate(() => new Promise((settle) => {
  const titled = (title) => [...document.querySelectorAll(".result")].find((n) => n.querySelector("h2").textContent === title);
  const observer = new MutationObserver(() => {
    const changed = titled("changed.vgm");
    if (titled("busy 1.vgm")?.querySelector(".state")?.textContent !== "Converting" || !changed) return;
    observer.disconnect();
    const keepTime = [...changed.querySelectorAll(".conversion-settings input[type=radio]")]
      .find((radio) => radio.labels[0].textContent === "Keep the log's time");
    keepTime.checked = true;
    keepTime.dispatchEvent(new Event("change"));
    settle(changed.dataset.state);
  });
  observer.observe(document.getElementById("results"), { subtree: true, childList: true, characterData: true });
}));
await page.setInputFiles("#files", ["changed.vgm", "busy 1.vgm", "busy 2.vgm"].map((file) => path.join(inputs, file)));
const changedState = await changedAt;
await page.waitForFunction(() => {
  const titled = (title) => [...document.querySelectorAll(".result")].find((n) => n.querySelector("h2").textContent === title);
  return titled("changed.vgm").dataset.conversions === "2" && titled("busy 2.vgm").dataset.state;
}, null, { timeout: 60000 });
const reports = Object.fromEntries(await Promise.all(["changed.vgm", "busy 1.vgm", "busy 2.vgm"].map(async (title) =>
  [title, await resultSection(title).locator(".report").textContent()])));
check("a setting changed while another file converts: each report is its own file's, the command line's", () => {
  assert.equal(changedState, "converted");
  assert.equal(reports["changed.vgm"], commandLine("changed.vgm", ["--keep-time"]).report);
  assert.equal(reports["busy 1.vgm"], commandLine("busy 1.vgm").report);
  assert.equal(reports["busy 2.vgm"], commandLine("busy 2.vgm").report);
});

// The compact setting converts again as --compact does, its report line
// included, and "Download all" then holds the compact files.
const compactFiles = ["demo.vgm", "two chips.vgm"];
const compactRuns = Object.fromEntries(compactFiles.map((file) => [file, commandLine(file, ["--compact"])]));
for (const file of compactFiles) {
  const shown = await convertAgain(file, (section) => section.getByLabel("Compact: leave out the writes that change nothing").check());
  check(`${file}: the compact setting converts again as --compact does`, () => {
    sameAsCommandLine(shown, compactRuns[file]);
    assert.match(shown.report, /^compact: .* holds \d+ bytes/m);
  });
}
const [compactDownload] = await Promise.all([page.waitForEvent("download"), page.click("#download-all")]);
const compactUnzipped = path.join(work, "download-all-compact");
execFileSync("unzip", ["-q", await compactDownload.path(), "-d", compactUnzipped]);
const plainBytes = new Map(compactFiles.flatMap((file) => expected[file].outputs.map((psg) => [psg.name, psg.bytes])));
check(`"Download all" then holds the compact files`, () => {
  for (const psg of compactFiles.flatMap((file) => compactRuns[file].outputs)) {
    assert.ok(fs.readFileSync(path.join(compactUnzipped, psg.name)).equals(psg.bytes), psg.name);
    assert.ok(!psg.bytes.equals(plainBytes.get(psg.name)), `${psg.name} is the plain stream`);
  }
});

await checkSettings({ page, check, linuxBuild, work, vgm, linkBytes, inputs });
check("the page reported no error with the source, the format and Save as VGM", () => assert.deepEqual(pageErrors, []));
await checkFirstContact({ page, check, linuxBuild, work, vgm, commandLine, linkBytes, inputs });
check("the page reported no error with the first files of a new user", () => assert.deepEqual(pageErrors, []));
await checkLayout({ page, check }, 1280, 800);
await checkLayout({ page, check }, 390, 844);

// The screenshots, at both sizes (the first is docs/web-page.png): a few
// results that show what the page is for and what it says of files it cannot
// convert whole.
await page.evaluate(() => {
  const shown = ["duet.vgm", "wandering.vgm", "sn only.vgm", "cut.vgm", "picture.vgm"];
  const sections = [...document.querySelectorAll(".result")];
  const title = (node) => node.querySelector("h2").textContent;
  for (const node of sections) if (!shown.includes(title(node))) node.remove();
  for (const name of shown) document.getElementById("results").append(sections.find((node) => title(node) === name));
  document.activeElement.blur();
});
await page.waitForTimeout(300);
await page.screenshot({ path: screenshotPath.replace(/\.png$/, "-390.png"), fullPage: true });
await page.setViewportSize({ width: 1280, height: 800 });
await page.waitForTimeout(300);
await page.screenshot({ path: screenshotPath, fullPage: true });
await page.emulateMedia({ colorScheme: "dark" });
await page.screenshot({ path: screenshotPath.replace(/\.png$/, "-dark.png"), fullPage: true });
console.log(`screenshots: ${screenshotPath}`);

// Clear: the cards done go, and the URLs of their downloads are let go.
const blobUrls = await page.$$eval(".result[data-state] a[download]", (links) =>
  links.map((a) => a.href).filter((href) => href.startsWith("blob:")));
await page.click("#clear");
const cleared = await page.evaluate(async (urls) => ({
  cards: document.querySelectorAll(".result[data-state]").length,
  clearShown: !document.getElementById("clear").hidden,
  stillFetched: (await Promise.all(urls.map((url) => fetch(url).then(() => true, () => false)))).filter(Boolean).length,
}), blobUrls);
check("Clear removes the cards done and lets their downloads go", () => {
  assert.ok(blobUrls.length > 0);
  assert.deepEqual(cleared, { cards: 0, clearShown: false, stillFetched: 0 });
});

await browser.close();
fs.rmSync(work, { recursive: true, force: true });
console.log(failures ? `${failures} checks failed` : "all checks passed");
process.exit(failures ? 1 : 0);
