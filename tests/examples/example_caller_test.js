// examples/capture.js, its own code, run under Node.js against the real
// module through the stand-in host (HostStandIn.js, the only invented part):
// natively and under Wine, each case's capture by the example is byte for
// byte the capture qbv-capture makes of the same document, and its failures
// carry the module's message.
//
//   node example_caller_test.js CASES_JSON
//
// CASES_JSON (written by the build) names the example, qbv-capture, both
// host programs, scripts/wine-run and the generated terminology resource.
"use strict";

const assert = require("node:assert/strict");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const test = require("node:test");
const zlib = require("node:zlib");

const { createHost, StandInFault } = require("./HostStandIn.js");

const setup = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const example = require(setup.example);

// The codes the example must send, as the module's terminology resource
// holds them: the class at 0x5D and the type of its one property, the class
// it derives from, at 0x9C (four-character codes stored little-endian).
function terminologyCodes() {
    const aete = fs.readFileSync(setup.terminology);
    const code = (offset) => Buffer.from(aete.subarray(offset, offset + 4)).reverse().toString("latin1");
    return { moduleClass: code(0x5d), exportEvent: code(0x9c) };
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "qbv-example-"));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

// An RGBA PNG of width x height with a pattern in every channel.
function writePng(file, width, height) {
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc32 = (bytes) => {
        let c = 0xffffffff;
        for (const byte of bytes) c = crcTable[(c ^ byte) & 255] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, data) => {
        const head = Buffer.alloc(8);
        head.writeUInt32BE(data.length, 0);
        head.write(type, 4, "latin1");
        const tail = Buffer.alloc(4);
        tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
        return Buffer.concat([head, data, tail]);
    };
    const rows = Buffer.alloc((4 * width + 1) * height);
    for (let y = 0; y < height; y++) {
        const at = y * (4 * width + 1);
        for (let x = 0; x < width; x++) {
            const p = at + 1 + 4 * x;
            rows[p] = x & 255;
            rows[p + 1] = y & 255;
            rows[p + 2] = (x ^ y) & 255;
            rows[p + 3] = 255 - ((x + 3 * y) & 127);
        }
    }
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8; // bits
    header[9] = 6; // RGBA
    fs.writeFileSync(file, Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        chunk("IDAT", zlib.deflateSync(rows, { level: 1 })),
        chunk("IEND", Buffer.alloc(0)),
    ]));
}

function run(command, args, env) {
    const result = childProcess.spawnSync(command, args, { encoding: "utf8", env: { ...process.env, ...env } });
    if (result.error) throw result.error;
    return result;
}

// qbv-capture of image into out; natively through a recorder in place of
// the host program, which keeps the document file the tool made.
function captureTool(mode, image, options, out, documentFile) {
    fs.mkdirSync(out, { recursive: true });
    const args = [...image, "--out", out, "--no-pictures", ...options];
    let env = {};
    if (mode === "native") {
        const recorder = path.join(scratch, "record-document");
        fs.writeFileSync(recorder, '#!/bin/sh\ncp -- "$1" "$QBV_RECORDED_DOCUMENT" || exit 2\nexec "$QBV_REAL_HOST" "$@"\n',
                         { mode: 0o755 });
        args.push("--native", "--host-program", recorder);
        env = { QBV_RECORDED_DOCUMENT: documentFile, QBV_REAL_HOST: setup.nativeHost };
    }
    const result = run(setup.captureTool, args, env);
    assert.equal(result.status, 0, `qbv-capture ${args.join(" ")}:\n${result.stdout}\n${result.stderr}`);
}

// The files of a capture folder that must be alike: the module's three, and
// in a capture in strips each strip's three too.
function captureFiles(folder) {
    const names = ["source.rgba", "selection.mask", "native-result.json"];
    const strips = path.join(folder, "strips");
    const files = [...names];
    if (fs.existsSync(strips)) {
        for (const strip of fs.readdirSync(strips).sort()) files.push(...names.map((name) => `strips/${strip}/${name}`));
    }
    return files;
}

function assertSameCapture(exampleFolder, toolFolder) {
    const files = captureFiles(toolFolder);
    assert.deepEqual(captureFiles(exampleFolder), files, "the example's folder holds other files than the tool's");
    for (const name of files) {
        const mine = fs.readFileSync(path.join(exampleFolder, name));
        const theirs = fs.readFileSync(path.join(toolFolder, name));
        assert.ok(mine.equals(theirs), `${name}: ${mine.length} bytes differ from qbv-capture's ${theirs.length}`);
    }
}

const AWKWARD = "100% sûr, ein Ordner Ω 二";

// An image of 4,100 x 4,100 pixels, over the most one capture holds, made once.
function largeImage() {
    const file = path.join(scratch, "large.png");
    if (!fs.existsSync(file)) writePng(file, 4100, 4100);
    return [file];
}

// The strips the example cuts a region into: as many rows as fit in one
// capture at the region's width, the last strip what is left, and none empty.
test("the strips of a region", () => {
    const strip = (left, top, right, bottom) => ({ left, top, right, bottom });
    const layouts = [
        { region: strip(0, 0, 4100, 4100), strips: [strip(0, 0, 4100, 4092), strip(0, 4092, 4100, 4100)] },
        { region: strip(3, 7, 4103, 4107), strips: [strip(3, 7, 4103, 4099), strip(3, 4099, 4103, 4107)] },
        { region: strip(0, 0, 4096, 8192), strips: [strip(0, 0, 4096, 4096), strip(0, 4096, 4096, 8192)] },
        { region: strip(0, 0, 1, 20000000), strips: [strip(0, 0, 1, 16777216), strip(0, 16777216, 1, 20000000)] },
    ];
    for (const layout of layouts) assert.deepEqual(example.stripRegions(layout.region), layout.strips);
});

// Each case: the document (the tool's image arguments), the tool's options,
// and what the example is asked to do with the stand-in's document.
const cases = [
    {
        name: "the RGB sample through the script's own run, into a folder named with %, spaces and non-ASCII",
        image: ["--sample", "rgb"],
        folderName: AWKWARD,
        toolOptions: [],
        byExample(api, host, folder) {
            host.state.pickedFolder = folder;
            const result = api.main();
            assert.ok(result, `the script's own run failed: ${host.state.alerts.join("\n")}`);
            assert.match(host.state.alerts.at(-1), /^Captured 384 x 256 pixels into .*\nColour: the document's own RGB/);
            const calls = host.state.calls;
            assert.equal(calls.length, 1);
            assert.match(calls[0].pDir, /^[\x21-\x7e]+$/, "pDir is printable ASCII");
            assert.equal(decodeURIComponent(calls[0].pDir), result.folder.fsName);
            return result.folder.unix;
        },
    },
    {
        name: "the CMYK sample with its embedded profile",
        image: ["--sample", "cmyk"],
        folderName: "cmyk",
        toolOptions: [],
        byExample(api, host, folder) {
            const doc = host.globals.app.activeDocument;
            assert.equal(api.colourOf(doc), "sRGB, converted from the document's CMYK");
            api.capture(new host.globals.Folder(host.toFsName(folder)), api.wholeDocument(doc),
                        { selection: api.hasSelection(doc) });
            return folder;
        },
    },
    {
        name: "a region of the RGB sample without its selection",
        image: ["--sample", "rgb"],
        folderName: "region",
        toolOptions: ["--region", "10,20,300,200", "--no-selection", "--unsaved"],
        byExample(api, host, folder) {
            const record = api.capture(new host.globals.Folder(host.toFsName(folder)),
                                       { left: 10, top: 20, right: 300, bottom: 200 },
                                       { selection: false, markDirty: true });
            assert.deepEqual([record.width, record.height], [290, 180]);
            assert.deepEqual(host.state.calls.map((call) => [call.selection, call.dirty]), [["no", "1"]]);
            return folder;
        },
    },
    {
        name: "the RGB sample with no options: pSel left out (the selection), pDty false",
        image: ["--sample", "rgb"],
        folderName: "defaults",
        toolOptions: [],
        byExample(api, host, folder) {
            api.capture(new host.globals.Folder(host.toFsName(folder)),
                        api.wholeDocument(host.globals.app.activeDocument));
            assert.deepEqual(host.state.calls.map((call) => [call.selection, call.dirty]), [["absent", "0"]]);
            return folder;
        },
    },
    {
        name: "a document over 16,777,216 pixels, in strips",
        image: largeImage, // 4,092 rows a strip: two strips
        folderName: "strips",
        toolOptions: [],
        byExample(api, host, folder) {
            const doc = host.globals.app.activeDocument;
            const result = api.captureRegion(new host.globals.Folder(host.toFsName(folder)), api.wholeDocument(doc),
                                             { selection: api.hasSelection(doc) });
            assert.equal(result.strips, 2);
            assert.deepEqual(host.state.calls.map((call) => call.region), ["0,0,4100,4092", "0,4092,4100,4100"]);
            return folder;
        },
    },
    {
        name: "a region of exactly 16,777,216 pixels, in one piece",
        image: largeImage,
        folderName: "limit",
        toolOptions: ["--region", "0,0,4096,4096"],
        byExample(api, host, folder) {
            const doc = host.globals.app.activeDocument;
            api.captureRegion(new host.globals.Folder(host.toFsName(folder)), { left: 0, top: 0, right: 4096, bottom: 4096 },
                              { selection: api.hasSelection(doc) });
            assert.deepEqual(host.state.calls.map((call) => call.region), ["0,0,4096,4096"]);
            return folder;
        },
    },
];

// Failures: what the example throws carries the module's message, and the
// folder is left without a record.
const failures = [
    { name: "a region reaching outside the document", image: ["--sample", "rgb"],
      region: { left: 0, top: 0, right: 385, bottom: 256 }, options: { selection: true },
      message: "Capture region invalid or too large" },
    { name: "the selection asked of a document without one", image: ["--sample", "cmyk"],
      region: { left: 0, top: 0, right: 16, bottom: 16 }, options: { selection: true },
      message: "Selection port unavailable" },
    { name: "an empty region", image: ["--sample", "rgb"],
      region: { left: 5, top: 5, right: 5, bottom: 9 }, options: { selection: false },
      message: "Capture region invalid or too large" },
];

// What the module wrote, damaged before the example reads it: the example
// must refuse it with its own message rather than return it.
const rewrite = (name, from, to) => (folder) => {
    const file = path.join(folder, name);
    fs.writeFileSync(file, fs.readFileSync(file, "utf8").replace(from, to));
};
const cutByte = (name) => (folder) => {
    const file = path.join(folder, name);
    fs.truncateSync(file, fs.statSync(file).size - 1);
};
const damages = [
    { name: "a record of another protocol", damage: rewrite("native-result.json", '"protocol":1', '"protocol":2'),
      message: /native-result\.json is not a record of protocol 1/ },
    { name: "a record one column short", damage: rewrite("native-result.json", '"width":16', '"width":15'),
      message: /native-result\.json is 15 x 16, not the region's 16 x 16$/ },
    { name: "a record one row short", damage: rewrite("native-result.json", '"height":16', '"height":15'),
      message: /native-result\.json is 16 x 15, not the region's 16 x 16$/ },
    { name: "source.rgba a byte short", damage: cutByte("source.rgba"),
      message: /are not the size the record gives$/ },
    { name: "selection.mask a byte short", damage: cutByte("selection.mask"),
      message: /are not the size the record gives$/ },
];

// The document file of a document the tool makes of image, recorded once.
const recorded = new Map();
function documentOf(image) {
    const key = image.join("\0");
    if (!recorded.has(key)) {
        const file = path.join(scratch, `document-${recorded.size}.qbvdoc`);
        captureTool("native", image, [], path.join(scratch, `recording-${recorded.size}`), file);
        recorded.set(key, file);
    }
    return recorded.get(key);
}

for (const mode of ["native", "wine"]) {
    test(`the example under ${mode === "native" ? "the native build" : "Wine, the shipped module"}`, async (t) => {
        const host = createHost({
            mode, nativeHost: setup.nativeHost, windowsHost: setup.windowsHost, wineRun: setup.wineRun,
            codes: terminologyCodes(), usingKey: "Usng",
        });
        Object.assign(globalThis, host.globals);

        for (const c of cases) {
            await t.test(c.name, () => {
                const image = typeof c.image === "function" ? c.image() : c.image;
                const base = path.join(scratch, mode, c.folderName);
                const toolFolder = path.join(base, "tool", c.folderName);
                const documentFile = path.join(base, "document.qbvdoc");
                captureTool(mode, image, c.toolOptions, toolFolder, documentFile);
                host.open(mode === "native" ? documentFile : documentOf(image));
                host.state.calls.length = 0;
                const exampleFolder = path.join(base, "example", c.folderName);
                fs.mkdirSync(exampleFolder, { recursive: true });
                assertSameCapture(c.byExample(example, host, exampleFolder), toolFolder);
            });
        }

        for (const f of failures) {
            await t.test(`fails with the module's message: ${f.name}`, () => {
                host.open(documentOf(f.image));
                const folder = path.join(scratch, mode, "failures", f.name);
                // An earlier capture's record, which must not outlive a failed one.
                fs.mkdirSync(folder, { recursive: true });
                fs.writeFileSync(path.join(folder, "native-result.json"), '{"ok":true,"width":16,"height":16,"protocol":1}');
                assert.throws(() => example.capture(new host.globals.Folder(host.toFsName(folder)), f.region, f.options),
                              (error) => !(error instanceof StandInFault) && error.message.endsWith(`: ${f.message}`));
                assert.ok(!fs.existsSync(path.join(folder, "native-result.json")), "a failed capture left a record");
            });
        }

        // The damage is the same whichever build wrote the folder: once, natively.
        for (const d of mode === "native" ? damages : []) {
            await t.test(`refuses a folder the module did not leave so: ${d.name}`, () => {
                host.open(documentOf(["--sample", "rgb"]));
                const folder = path.join(scratch, mode, "damaged", d.name);
                host.state.afterCapture = d.damage;
                try {
                    assert.throws(() => example.capture(new host.globals.Folder(host.toFsName(folder)),
                                                        { left: 0, top: 0, right: 16, bottom: 16 }, { selection: false }),
                                  (error) => !(error instanceof StandInFault) && d.message.test(error.message));
                } finally {
                    host.state.afterCapture = null;
                }
            });
        }
    });
}
