// What a new user meets first, in the browser test: a log with no AY-3-8910
// (the card names its chip in the words of the report's hint line, one
// click converts the SSG, and no silent PSG goes into the ZIP); files and
// folders dropped on the page opened from file:// (the files convert, a
// folder that cannot be read gets one sentence); bad input (one sentence
// each, the page still working); two files that would write one PSG (the
// later fails, as on the command line); and the layout at 1280 and 390 px,
// with the screenshots of both.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const card = (page, title) => page.locator(".result", { has: page.locator(`h2[data-path="${title}"]`) });

async function settledCards(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll(".result[data-state]").length >= n, count, { timeout: 60000 });
}

// Files given to the chooser, or dropped: what each card then shows.
async function cardsOf(page, titles) {
  return page.$$eval(".result", (nodes, wanted) => nodes.filter((node) => wanted.includes(node.querySelector("h2").dataset.path))
    .map((node) => ({ title: node.querySelector("h2").dataset.path, state: node.dataset.state,
      notices: [...node.querySelectorAll(".notice")].map((n) => n.textContent),
      report: node.querySelector(".report")?.textContent ?? "",
      links: [...node.querySelectorAll("a[download]")].map((a) => ({ path: a.textContent, href: a.href })),
      button: node.querySelector(".choose-source")?.textContent ?? null })), titles);
}

export async function checkFirstContact({ page, check, linuxBuild, work, vgm, commandLine, linkBytes, inputs }) {
  const tickdump = path.join(linuxBuild, "tickdump");
  const write = (name, bytes) => {
    fs.writeFileSync(path.join(inputs, name), bytes);
    return path.join(inputs, name);
  };
  const choose = async (names) => {
    const before = await page.$$eval(".result[data-state]", (nodes) => nodes.length);
    await page.setInputFiles("#files", names.map((name) => path.join(inputs, name)));
    await settledCards(page, before + names.length);
  };
  const zipHas = async (name) => {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-all")]);
    const listing = execFileSync("unzip", ["-Z1", await download.path()], { encoding: "utf8" });
    return listing.split("\n").includes(name);
  };

  // A log with no AY-3-8910: the SSG of a YM2203 (chosen in one click), and an SN76489.
  const ssgWrites = [];
  for (let frame = 0; frame < 50; frame++) ssgWrites.push(0x55, 0, frame, 0x55, 7, 0x3e, 0x55, 8, 15, 0x62);
  write("no ay.vgm", vgm(ssgWrites, { clock: 0, ym2203Clock: 3993600 }));
  const sn = vgm([0x50, 0x90, 0x50, 0x8f, 0x50, 0x03, 0x62, 0x62], { clock: 0 });
  sn.writeUInt32LE(3579545, 0x0c);
  write("sn only.vgm", sn);
  await choose(["no ay.vgm", "sn only.vgm"]);
  const hint = (report) => /^.* clock in the header: (.* converts its .*)$/m.exec(report)?.[1];
  const [noAy, snOnly] = await cardsOf(page, ["no ay.vgm", "sn only.vgm"]);
  const silentInZip = await zipHas("no ay.psg");
  await card(page, "no ay.vgm").locator(".choose-source").click();
  await page.waitForFunction(() => [...document.querySelectorAll(".result")].find((n) =>
    n.querySelector('h2[data-path="no ay.vgm"]'))?.dataset.state === "converted", null, { timeout: 30000 });
  const [afterClick] = await cardsOf(page, ["no ay.vgm"]);
  const ssgRun = commandLine("no ay.vgm", ["--ssg"]);
  const ssgBytes = await linkBytes(afterClick.links[0].href);
  const ssgInZip = await zipHas("no ay.psg");
  check("a log with no AY-3-8910 names its chip in the hint line's words; one click gives the SSG's PSG; no silent PSG in the ZIP", () => {
    assert.equal(noAy.state, "no-ay");
    assert.match(noAy.notices[0], /^This log has no AY-3-8910; it has a YM2203, whose SSG is an AY-3-8910 in all but its clock/);
    assert.ok(noAy.notices[0].includes(hint(commandLine("no ay.vgm").report)), noAy.notices[0]);
    assert.equal(noAy.button, "Convert the SSG of the YM2203");
    assert.ok(!silentInZip);
    assert.equal(afterClick.report, ssgRun.report);
    assert.ok(ssgBytes.equals(ssgRun.outputs[0].bytes) && ssgBytes.length > 17, `${ssgBytes.length} bytes`);
    assert.deepEqual(afterClick.notices, []);
    assert.ok(ssgInZip);
  });
  check("an SN76489 log says so in the hint line's words, with the button that converts it", () => {
    assert.equal(snOnly.state, "no-ay");
    assert.match(snOnly.notices[0], /^This log has no AY-3-8910; it has an SN76489: /);
    assert.ok(snOnly.notices[0].includes(hint(commandLine("sn only.vgm").report)), snOnly.notices[0]);
    assert.equal(snOnly.button, "Convert the SN76489");
  });

  // Bad input: a sentence each, and a good file converts after them.
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(40)]);
  write("picture.vgm", png);
  write("empty.vgm", Buffer.alloc(0));
  const whole = vgm([0xa0, 0x08, 0x0f, 0x62, 0xa0, 0x08, 0x0e, 0x62, 0xa0, 0x08, 0x0d]);
  write("cut.vgm", whole.subarray(0, whole.length - 2));
  let seed = 7;
  const random = Buffer.alloc(30000).map(() => (seed = (seed * 1103515245 + 12345) % 2 ** 31) >> 23);
  const noise = Buffer.concat([vgm([]).subarray(0, 0x80), random]);
  noise.writeUInt32LE(noise.length - 4, 0x04);
  write("noise.vgm", noise);
  write("good.vgm", vgm([0xa0, 0x08, 0x0f, 0x62, 0xa0, 0x08, 0x0e, 0x62]));
  const bad = ["picture.vgm", "empty.vgm", "cut.vgm", "noise.vgm", "good.vgm"];
  await choose(bad);
  const badCards = Object.fromEntries((await cardsOf(page, bad)).map((c) => [c.title, c]));
  const wanted = {
    "picture.vgm": /^This file seems to be a PNG picture, not a VGM log: choose a \.vgm or \.vgz file\.$/,
    "empty.vgm": /^This file is empty: /,
    "cut.vgm": /^The conversion stopped at offset 0x88: the command there is cut by the end of the file\. The PSG files leave out the 4 bytes from there on, 33% of the log's 12 bytes of data\.$/,
    "noise.vgm": /^The conversion stopped at offset 0x[0-9A-F]+: command [0-9A-F]{2} there is one this conversion does not read\. The PSG files leave out the [\d,]+ bytes from there on, \d+% of the log's 30,000 bytes of data\.$/,
  };
  for (const [name, sentence] of Object.entries(wanted)) {
    check(`${name}: the report stays the command line's, and the card says what the file is`, () => {
      assert.equal(badCards[name].report, commandLine(name).report);
      assert.match(badCards[name].notices[0] ?? "", sentence);
    });
  }
  check("no frame rate found is said in words, and a good file converts after the bad ones", () => {
    assert.ok(badCards["noise.vgm"].notices.some((n) => n.startsWith("No frame rate could be found")), badCards["noise.vgm"].notices.join("|"));
    assert.equal(badCards["good.vgm"].state, "converted");
    assert.deepEqual(badCards["good.vgm"].notices, []);
  });

  // Two files that write one PSG: the later fails with the command line's line, and has no download.
  const song = vgm([0xa0, 0x08, 0x0f, 0x62, 0xa0, 0x08, 0x0c, 0x62]);
  write("song.vgm", song);
  write("song.vgz", zlib.gzipSync(song));
  await choose(["song.vgm", "song.vgz"]);
  const both = Object.fromEntries((await cardsOf(page, ["song.vgm", "song.vgz"])).map((c) => [c.title, c]));
  const pair = fs.mkdtempSync(path.join(work, "pair-"));
  for (const name of ["song.vgm", "song.vgz"]) fs.copyFileSync(path.join(inputs, name), path.join(pair, name));
  let run = "";
  try {
    execFileSync(tickdump, ["song.vgm", "song.vgz"], { cwd: pair, encoding: "utf8" });
  } catch (error) {
    run = error.stdout;
  }
  const section = (name) => new RegExp(`^== ${name.replace(".", "\\.")} ==\\n((?:(?!==).*\\n)*)`, "m").exec(run)?.[1];
  check("song.vgm and song.vgz together: the later fails as on the command line, with no download", () => {
    assert.equal(both["song.vgm"].report, section("song.vgm"));
    assert.equal(both["song.vgz"].report, section("song.vgz"));
    assert.match(both["song.vgz"].report, /^cannot convert song\.vgz: its output song\.psg is written from song\.vgm in this run$/m);
    assert.equal(both["song.vgz"].state, "rejected");
    assert.deepEqual(both["song.vgz"].links, []);
    assert.equal(both["song.vgm"].links.length, 1);
  });

  // A drop on the page opened from file://: two files and two folders, one of
  // which Chromium refuses by its entry there (and by its handle: the files
  // still convert, the folder gets its sentence), one read by its handle.
  await page.evaluate(([bytes]) => {
    const file = (name) => new File([new Uint8Array(bytes)], name);
    const refused = () => Promise.reject(new DOMException("A URI supplied to the API was malformed, or the resulting Data URL has exceeded the URL length limitations for Data URLs.", "EncodingError"));
    const folderEntry = (name) => ({ isDirectory: true, isFile: false, name, fullPath: `/${name}`,
      createReader: () => ({ readEntries: (settle, fail) => refused().catch(fail) }) });
    const handle = { kind: "directory", name: "by handle", async* entries() {
      yield ["inner.vgm", { kind: "file", getFile: async () => file("inner.vgm") }];
    } };
    const fileItem = (name) => ({ kind: "file", webkitGetAsEntry: () => ({ isDirectory: false, isFile: true, name }), getAsFile: () => file(name),
      getAsFileSystemHandle: async () => ({ kind: "file" }) });
    const items = [fileItem("first drop.vgm"), { kind: "file", webkitGetAsEntry: () => folderEntry("album"), getAsFile: () => null,
      getAsFileSystemHandle: refused }, { kind: "file", webkitGetAsEntry: () => folderEntry("by handle"), getAsFile: () => null,
      getAsFileSystemHandle: async () => handle }, fileItem("second drop.vgm")];
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    Object.defineProperty(drop, "dataTransfer", { value: { items } });
    document.querySelector("main").dispatchEvent(drop);
  }, [[...song]]);
  await page.waitForFunction(() => ["first drop.vgm", "by handle/inner.vgm", "second drop.vgm"].every((title) =>
    document.querySelector(`.result[data-state] h2[data-path="${title}"]`)), null, { timeout: 30000 });
  const droppedCards = await cardsOf(page, ["first drop.vgm", "by handle/inner.vgm", "second drop.vgm"]);
  const dropNote = await page.locator("#drop-note").textContent();
  check("a drop from file://: its files convert, a folder read by its handle too, and the folder that cannot be read gets one sentence", () => {
    assert.deepEqual(droppedCards.map((c) => [c.title, c.state]),
      [["first drop.vgm", "converted"], ["by handle/inner.vgm", "converted"], ["second drop.vgm", "converted"]]);
    assert.equal(dropNote, "The folder “album” could not be read from a page opened from disk: choose it with “Choose a folder” above, "
      + "or serve the page (python3 -m http.server in its folder) and drop it there.");
  });
}

// The layout at a size: nothing wider than the screen, chart text of 11 px
// or more, each radio button and box beside its label, the piano roll as
// wide as its card.
export async function checkLayout({ page, check }, width, height) {
  await page.setViewportSize({ width, height });
  await page.waitForTimeout(300);  // the charts are drawn again at their new width
  const layout = await page.evaluate(() => {
    const screen = document.documentElement.clientWidth;
    const tooWide = [...document.querySelectorAll("body *")].filter((node) => node.getBoundingClientRect().right > screen + 0.5)
      .map((node) => `${node.tagName.toLowerCase()}.${node.className?.baseVal ?? node.className} "${node.textContent.slice(0, 40)}"`);
    const chartText = [...document.querySelectorAll(".plot svg text")].map((text) =>
      parseFloat(getComputedStyle(text).fontSize) * text.ownerSVGElement.getScreenCTM().a);
    const apart = [...document.querySelectorAll(".conversion-settings input[type=radio], .conversion-settings input[type=checkbox]")]
      .filter((input) => input.labels[0]).map((input) => {
        const box = input.getBoundingClientRect(), label = input.labels[0].getBoundingClientRect();
        return { name: input.labels[0].textContent, gap: label.left - box.right, rise: Math.abs(label.top + label.height / 2 - (box.top + box.height / 2)) };
      }).filter(({ gap, rise }) => gap < 0 || gap > 16 || rise > 12);
    const contentWidth = (node) => node.clientWidth - parseFloat(getComputedStyle(node).paddingLeft) - parseFloat(getComputedStyle(node).paddingRight);
    const rolls = [...document.querySelectorAll(".result")].filter((node) => node.querySelector(".roll-canvas")).map((node) =>
      node.querySelector(".roll-canvas").getBoundingClientRect().width / contentWidth(node));
    return { overflow: document.documentElement.scrollWidth - screen, tooWide: tooWide.slice(0, 5),
      smallest: Math.min(...chartText), texts: chartText.length, apart, narrowestRoll: Math.min(...rolls) };
  });
  check(`at ${width}x${height}: nothing wider than the screen, chart text of 11 px or more, labels beside their controls, rolls as wide as their cards`, () => {
    assert.ok(layout.overflow <= 0 && !layout.tooWide.length, `${layout.overflow} px too wide: ${layout.tooWide.join(", ")}`);
    assert.ok(layout.texts > 0 && layout.smallest >= 11, `the smallest chart text is ${layout.smallest} px`);
    assert.deepEqual(layout.apart, []);
    assert.ok(layout.narrowestRoll > 0.95, `a roll of ${layout.narrowestRoll} of its card`);
  });
}
