// A stand-in for the part of the host's scripting interface that
// examples/capture.js uses, for running the example under Node.js. It is
// the only invented part of the example's test: the host's own objects are
// not here, so these imitate them as the host documents them, strictly
// enough that a caller that misuses them fails.
//
//   executeAction  takes the Export event with the module's class under the
//                  "using" key, as the example sends it, and hands the
//                  request descriptor to the simulated host and the real
//                  module: one run of qbv-host (natively, or the Windows
//                  build under Wine) with the document file of the case.
//                  Result 0 returns an empty descriptor; a failure throws an
//                  Error with the module's message (-30904) or with this
//                  stand-in's own text (-30200, no message).
//   ActionDescriptor, charIDToTypeID, DialogModes, app (the active
//                  document's size, mode, profile and selection read from
//                  the document file), Units, DocumentMode, File, Folder,
//                  alert: the few members the example calls.
//
// Under Wine, Folder and File give fsName as the module under Wine sees the
// path (Z:\...), the way the host on Windows gives a Windows path.
"use strict";

const childProcess = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

// Something the stand-in itself found wrong: not an error a script would
// see from the host, so the test fails on it rather than the example
// handling it.
class StandInFault extends Error {}

function charIDToTypeID(code) {
    if (typeof code !== "string" || code.length !== 4 || /[^\x20-\x7e]/.test(code)) {
        throw new StandInFault(`charIDToTypeID takes four printable characters, not ${JSON.stringify(code)}`);
    }
    return ((code.charCodeAt(0) << 24) | (code.charCodeAt(1) << 16) | (code.charCodeAt(2) << 8) |
            code.charCodeAt(3)) >>> 0;
}

function typeIDText(id) {
    return String.fromCharCode((id >>> 24) & 255, (id >>> 16) & 255, (id >>> 8) & 255, id & 255);
}

class ActionDescriptor {
    constructor() {
        this.entries = new Map(); // key id -> {type, value, classID}
    }

    put(key, type, value, classID) {
        if (typeof key !== "number") {
            throw new StandInFault(`descriptor keys are type IDs, not ${JSON.stringify(key)}`);
        }
        this.entries.set(key, { type, value, classID });
    }

    putBoolean(key, value) {
        if (typeof value !== "boolean") throw new StandInFault(`putBoolean(${typeIDText(key)}) of ${value}`);
        this.put(key, "boolean", value);
    }

    putString(key, value) {
        if (typeof value !== "string") throw new StandInFault(`putString(${typeIDText(key)}) of ${value}`);
        this.put(key, "string", value);
    }

    putInteger(key, value) {
        if (!Number.isInteger(value) || value < -2147483648 || value > 2147483647) {
            throw new StandInFault(`putInteger(${typeIDText(key)}) of ${value}, not a 32-bit integer`);
        }
        this.put(key, "integer", value);
    }

    putObject(key, classID, value) {
        if (!(value instanceof ActionDescriptor)) throw new StandInFault("putObject of something not a descriptor");
        this.put(key, "object", value, classID);
    }

    hasKey(key) {
        return this.entries.has(key);
    }

    // The value under key, which must be of type.
    get(key, type) {
        const entry = this.entries.get(key);
        if (!entry) throw new StandInFault(`the request has no '${typeIDText(key)}'`);
        if (entry.type !== type) {
            throw new StandInFault(`'${typeIDText(key)}' is a ${entry.type}, not a ${type}`);
        }
        return entry;
    }
}

const DialogModes = Object.freeze({ ALL: "DialogModes.ALL", ERROR: "DialogModes.ERROR", NO: "DialogModes.NO" });
const Units = Object.freeze({ PIXELS: "Units.PIXELS", INCHES: "Units.INCHES", CM: "Units.CM" });
const DocumentMode = Object.freeze({ RGB: "DocumentMode.RGB", CMYK: "DocumentMode.CMYK" });

// The document file's header (tools/document/DocumentFile.h): mode at 8,
// bounds top, left, bottom, right at 16, selection flag at 35, profile size at 36.
function readDocumentHeader(file) {
    const header = Buffer.alloc(64);
    const descriptor = fs.openSync(file, "r");
    try {
        fs.readSync(descriptor, header, 0, 64, 0);
    } finally {
        fs.closeSync(descriptor);
    }
    if (header.toString("latin1", 0, 4) !== "QBVD") throw new StandInFault(`${file} is not a document file`);
    const mode = header.readInt32LE(8);
    return {
        mode: mode === 4 ? DocumentMode.CMYK : mode === 3 ? DocumentMode.RGB : `mode ${mode}`,
        width: header.readInt32LE(28) - header.readInt32LE(20),
        height: header.readInt32LE(24) - header.readInt32LE(16),
        hasSelection: header[35] === 1,
        profileBytes: header.readUInt32LE(36),
    };
}

// Parses qbv-host's report (tools/host-program/HostReport.h): key=value lines.
function parseHostReport(text) {
    const fields = {};
    for (const line of text.split(/\r?\n/)) {
        const at = line.indexOf("=");
        if (at > 0) fields[line.slice(0, at)] = line.slice(at + 1);
    }
    if (fields["qbv-host-report"] !== "1" || fields.report_end !== "1") {
        throw new StandInFault(`qbv-host printed no complete report:\n${text}`);
    }
    const unescape = (value) =>
        Buffer.from(value.replace(/\\\\|\\x([0-9a-fA-F]{2})/g, (match, hex) =>
            hex ? String.fromCharCode(parseInt(hex, 16)) : "\\"), "latin1").toString("utf8");
    return {
        result: Number(fields.result),
        message: unescape(fields.message || ""),
        contractsKept: fields.contracts_kept === "1",
    };
}

// The stand-in host. setup: {mode: "native" | "wine", nativeHost, windowsHost,
// wineRun, codes: {exportEvent, moduleClass}, usingKey}.
function createHost(setup) {
    const wine = setup.mode === "wine";
    const toFsName = (unixPath) => (wine ? "Z:" + path.resolve(unixPath).split("/").join("\\") : path.resolve(unixPath));
    // A path the example built from an fsName, back to this machine's.
    const toUnix = (text) => {
        if (!wine) return text;
        if (!/^Z:/i.test(text)) throw new StandInFault(`a path under Wine that is not on Z: ${text}`);
        return text.slice(2).split("\\").join("/");
    };

    // afterCapture: a test's damage to the folder of a capture that succeeded
    // (its path on this machine), done before the example reads it.
    const state = { document: null, documentFile: null, alerts: [], calls: [], pickedFolder: null, afterCapture: null };
    const preferences = { rulerUnits: Units.INCHES };

    // A length in the document: in pixels only while the ruler units are
    // pixels, as the example must arrange (at another unit the value the
    // host gives would depend on the resolution).
    const length = (pixels) => ({
        as(unit) {
            if (unit !== "px") throw new StandInFault(`UnitValue.as(${unit}): this stand-in knows only "px"`);
            if (preferences.rulerUnits !== Units.PIXELS) {
                throw new StandInFault("the document's size read in pixels while the ruler units are not pixels");
            }
            return pixels;
        },
    });

    const app = {
        preferences,
        get documents() {
            return { length: state.document ? 1 : 0 };
        },
        get activeDocument() {
            if (!state.document) throw new Error("There is no open document.");
            const doc = state.document;
            return {
                width: length(doc.width),
                height: length(doc.height),
                mode: doc.mode,
                get colorProfileName() {
                    if (doc.profileBytes === 0) throw new Error("The document has no colour profile.");
                    return "the embedded profile";
                },
                selection: {
                    get bounds() {
                        if (!doc.hasSelection) throw new Error("There is no selection.");
                        return [length(0), length(0), length(doc.width), length(doc.height)];
                    },
                },
            };
        },
    };

    class File {
        constructor(name) {
            this.unix = toUnix(String(name));
            this.encoding = "ASCII";
            this.descriptor = null;
            this.eof = false;
        }
        get fsName() {
            return toFsName(this.unix);
        }
        get exists() {
            return fs.existsSync(this.unix) && fs.statSync(this.unix).isFile();
        }
        get length() {
            return fs.statSync(this.unix).size;
        }
        open(mode) {
            try {
                this.descriptor = fs.openSync(this.unix, mode === "w" ? "w" : "r");
                this.position = 0;
                this.eof = mode !== "w" && fs.fstatSync(this.descriptor).size === 0;
                return true;
            } catch (e) {
                return false;
            }
        }
        // Reads count characters (the rest without count): bytes in BINARY,
        // else UTF-8 text.
        read(count) {
            const size = fs.fstatSync(this.descriptor).size;
            const left = Math.max(0, size - this.position);
            const buffer = Buffer.alloc(count === undefined ? left : Math.min(count, left));
            const got = fs.readSync(this.descriptor, buffer, 0, buffer.length, this.position);
            this.position += got;
            this.eof = this.position >= size;
            return buffer.subarray(0, got).toString(this.encoding === "BINARY" ? "latin1" : "utf8");
        }
        write(text) {
            const bytes = Buffer.from(text, this.encoding === "BINARY" ? "latin1" : "utf8");
            fs.writeSync(this.descriptor, bytes);
            return true;
        }
        close() {
            if (this.descriptor !== null) fs.closeSync(this.descriptor);
            this.descriptor = null;
            return true;
        }
        remove() {
            try {
                fs.unlinkSync(this.unix);
                return true;
            } catch (e) {
                return false;
            }
        }
    }

    class Folder {
        constructor(name) {
            this.unix = toUnix(String(name));
        }
        get fsName() {
            return toFsName(this.unix);
        }
        get exists() {
            return fs.existsSync(this.unix) && fs.statSync(this.unix).isDirectory();
        }
        create() {
            try {
                fs.mkdirSync(this.unix, { recursive: true });
                return true;
            } catch (e) {
                return false;
            }
        }
        static selectDialog() {
            return state.pickedFolder === null ? null : new Folder(toFsName(state.pickedFolder));
        }
    }

    function runHostProgram(request) {
        const text = (key) => request.get(charIDToTypeID(key), "string").value;
        const integer = (key) => request.get(charIDToTypeID(key), "integer").value;
        const selectionKey = charIDToTypeID("pSel");
        const selection = request.hasKey(selectionKey)
            ? (request.get(selectionKey, "boolean").value ? "yes" : "no")
            : "absent";
        const region = ["pLft", "pTop", "pRgt", "pBot"].map(integer).join(",");
        const dirty = request.get(charIDToTypeID("pDty"), "boolean").value ? "1" : "0";
        const documentArgument = wine ? toFsName(state.documentFile) : state.documentFile;
        const hostArguments = [documentArgument, "--out-encoded", text("pDir"), "--region", region, "--dirty", dirty,
                               "--selection", selection];
        const command = wine ? [setup.wineRun, setup.windowsHost, ...hostArguments] : [setup.nativeHost, ...hostArguments];
        state.calls.push({ pDir: text("pDir"), region, selection, dirty });
        const run = childProcess.spawnSync(command[0], command.slice(1), { encoding: "latin1", maxBuffer: 1 << 24 });
        if (run.error) throw new StandInFault(`cannot run ${command[0]}: ${run.error.message}`);
        if (run.status === 2) throw new StandInFault(`qbv-host could not run the capture: ${run.stderr}`);
        const report = parseHostReport(run.stdout);
        if (!report.contractsKept) throw new StandInFault(`the module broke a host contract:\n${run.stdout}`);
        return report;
    }

    function executeAction(eventID, descriptor, dialogMode) {
        if (eventID !== charIDToTypeID(setup.codes.exportEvent)) {
            throw new Error(`stand-in: no plug-in answers the event '${typeIDText(eventID)}'`);
        }
        if (dialogMode !== DialogModes.NO) throw new StandInFault("a capture must not wait for a dialog");
        const using = descriptor.get(charIDToTypeID(setup.usingKey), "object");
        if (using.classID !== charIDToTypeID(setup.codes.moduleClass)) {
            throw new Error(`stand-in: no Export module has the class '${typeIDText(using.classID)}'`);
        }
        if (!state.document) throw new Error("There is no open document.");
        const report = runHostProgram(using.value);
        if (report.result === 0) {
            if (state.afterCapture) {
                state.afterCapture(toUnix(decodeURIComponent(using.value.get(charIDToTypeID("pDir"), "string").value)));
            }
            return new ActionDescriptor();
        }
        if (report.result === -30904) throw new Error(report.message);
        throw new Error(`stand-in: the plug-in failed without a message (result ${report.result})`);
    }

    return {
        state,
        toFsName,
        // Opens the document file as the active document.
        open(documentFile) {
            state.documentFile = path.resolve(documentFile);
            state.document = readDocumentHeader(documentFile);
        },
        globals: {
            ActionDescriptor,
            charIDToTypeID,
            DialogModes,
            Units,
            DocumentMode,
            File,
            Folder,
            app,
            executeAction,
            alert: (message) => state.alerts.push(String(message)),
        },
    };
}

module.exports = { createHost, StandInFault };
