// A complete caller of QuillbrookvantixNative.8be in the host's JavaScript:
// one capture of the active document (or of a region of it), a capture in
// strips of a document over 16,777,216 pixels, and what to do when a call
// fails. docs/protocol.md says what each step relies on.
//
// This file was NOT run inside the host. It was tested outside it, under
// Node.js, with a stand-in for the host's action call that hands the
// descriptor built here to a simulated host and the real module; everything
// else below ran as it is. It is written in the older JavaScript the host's
// script engine takes (var, no arrow functions, no JSON object).
//
// Run as a script, it captures the active document into a new folder in a
// folder you pick and tells you the result. Used as a library, it gives
// QuillbrookvantixCapture.capture(folder, region, options) and
// QuillbrookvantixCapture.captureInStrips(folder, region, options).

var QuillbrookvantixCapture = (function () {
    // One capture holds at most this many pixels.
    var MAX_PIXELS = 16777216;

    // How a script reaches the module: the host's Export event, with the
    // module's class (its scripting terminology's one class, which derives
    // from the host's Export class) under the host's "using" key, and the
    // capture request as that object's descriptor.
    var EXPORT_EVENT = "Expr";
    var MODULE_CLASS = "QbvR";
    var USING_KEY = "Usng";

    // The capture request's keys.
    var KEY_MARK_DIRTY = "pDty"; // boolean, required: the document's changed flag after the call
    var KEY_FOLDER = "pDir"; // string, required: the output folder, UTF-8, percent-encoded
    var KEY_LEFT = "pLft"; // integers, required: the region, right and bottom exclusive
    var KEY_TOP = "pTop";
    var KEY_RIGHT = "pRgt";
    var KEY_BOTTOM = "pBot";
    var KEY_SELECTION = "pSel"; // boolean, optional (absent means true): capture the selection

    var RECORD = "native-result.json";
    var SOURCE = "source.rgba";
    var MASK = "selection.mask";

    // The folder's path as 'pDir' takes it: UTF-8, every byte outside
    // A-Z a-z 0-9 - _ . ~ written as %XX. The result is ASCII, so no code
    // page can change it on its way to the module. A string with a lone
    // surrogate (not a path Windows can name) throws a URIError here.
    function percentEncode(path) {
        return encodeURIComponent(path).replace(/[!'()*]/g, function (c) {
            return "%" + c.charCodeAt(0).toString(16).toUpperCase();
        });
    }

    function child(folder, name) {
        return folder.fsName + "/" + name;
    }

    // The document's width and height in pixels, whatever the ruler units
    // are: the units are set to pixels for the reading and put back after.
    function documentSize(doc) {
        var units = app.preferences.rulerUnits;
        app.preferences.rulerUnits = Units.PIXELS;
        try {
            return { width: Math.round(doc.width.as("px")), height: Math.round(doc.height.as("px")) };
        } finally {
            app.preferences.rulerUnits = units;
        }
    }

    // Whether the document has a selection: reading its bounds throws when
    // it has none.
    function hasSelection(doc) {
        try {
            doc.selection.bounds;
            return true;
        } catch (e) {
            return false;
        }
    }

    // What the colour values of a capture of doc are.
    function colourOf(doc) {
        if (doc.mode == DocumentMode.CMYK) {
            return "sRGB, converted from the document's CMYK";
        }
        try {
            return "the document's own RGB: " + doc.colorProfileName;
        } catch (e) {
            return "the document's own RGB, untagged (no profile)";
        }
    }

    function wholeDocument(doc) {
        var size = documentSize(doc);
        return { left: 0, top: 0, right: size.width, bottom: size.height };
    }

    // The request for one capture of region into the folder at path.
    // options.selection: true, false, or undefined to leave 'pSel' out;
    // options.markDirty: true leaves the document marked changed.
    function captureRequest(path, region, options) {
        var request = new ActionDescriptor();
        request.putBoolean(charIDToTypeID(KEY_MARK_DIRTY), options.markDirty === true);
        request.putString(charIDToTypeID(KEY_FOLDER), percentEncode(path));
        request.putInteger(charIDToTypeID(KEY_LEFT), region.left);
        request.putInteger(charIDToTypeID(KEY_TOP), region.top);
        request.putInteger(charIDToTypeID(KEY_RIGHT), region.right);
        request.putInteger(charIDToTypeID(KEY_BOTTOM), region.bottom);
        if (options.selection !== undefined) {
            request.putBoolean(charIDToTypeID(KEY_SELECTION), options.selection === true);
        }
        return request;
    }

    // Runs the module with the request. A failure of the module reaches
    // the script as an exception from executeAction, whose message holds
    // the module's own message when it gave one (docs/protocol.md, "What a
    // script sees").
    function runModule(request) {
        var call = new ActionDescriptor();
        call.putObject(charIDToTypeID(USING_KEY), charIDToTypeID(MODULE_CLASS), request);
        executeAction(charIDToTypeID(EXPORT_EVENT), call, DialogModes.NO);
    }

    function readAll(file, encoding) {
        file.encoding = encoding;
        if (!file.open("r")) {
            throw new Error("cannot open " + file.fsName);
        }
        try {
            return file.read();
        } finally {
            file.close();
        }
    }

    function fileLength(path) {
        var file = new File(path);
        return file.exists ? file.length : -1;
    }

    // The record of a capture of region into folder, checked the way
    // docs/protocol.md, "Reading a capture safely", says: it exists, it is
    // the region's size, and both pixel files have the sizes it implies.
    function readRecord(folder, region) {
        var file = new File(child(folder, RECORD));
        if (!file.exists) {
            throw new Error("the module wrote no record into " + folder.fsName);
        }
        var text = readAll(file, "UTF-8");
        var fields = /^\{"ok":true,"width":(\d+),"height":(\d+),"protocol":1\}$/.exec(text);
        if (fields === null) {
            throw new Error(child(folder, RECORD) + " is not a record of protocol 1: " + text);
        }
        var width = Number(fields[1]);
        var height = Number(fields[2]);
        if (width != region.right - region.left || height != region.bottom - region.top) {
            throw new Error(child(folder, RECORD) + " is " + width + " x " + height + ", not the region's " +
                            (region.right - region.left) + " x " + (region.bottom - region.top));
        }
        if (fileLength(child(folder, SOURCE)) != 4 * width * height ||
            fileLength(child(folder, MASK)) != width * height) {
            throw new Error("the pixel files in " + folder.fsName + " are not the size the record gives");
        }
        return { folder: folder, width: width, height: height, text: text };
    }

    function ensureFolder(folder) {
        if (!folder.exists && !folder.create()) {
            throw new Error("cannot create the folder " + folder.fsName);
        }
    }

    // One capture of region into folder (made when missing); gives the
    // checked record. An earlier record in the folder is removed first, so
    // that a failed call cannot leave it looking like this capture's.
    function capture(folder, region, options) {
        options = options || {};
        ensureFolder(folder);
        var old = new File(child(folder, RECORD));
        if (old.exists && !old.remove()) {
            throw new Error("cannot remove the earlier record " + old.fsName);
        }
        try {
            runModule(captureRequest(folder.fsName, region, options));
        } catch (e) {
            throw new Error("the capture into " + folder.fsName + " failed: " + e.message);
        }
        return readRecord(folder, region);
    }

    // The strips of region: bands of whole rows, each as wide as the region
    // and of at most MAX_PIXELS pixels, from the top down.
    function stripRegions(region) {
        var width = region.right - region.left;
        if (width < 1 || width > MAX_PIXELS) {
            throw new Error("a region " + width + " pixels wide cannot be captured in strips");
        }
        var rows = Math.floor(MAX_PIXELS / width);
        var strips = [];
        for (var top = region.top; top < region.bottom; top += rows) {
            strips.push({ left: region.left, top: top, right: region.right,
                          bottom: Math.min(top + rows, region.bottom) });
        }
        return strips;
    }

    function fourDigits(n) {
        return ("000" + n).slice(-4);
    }

    // Appends the files at paths, in order, into one file at target.
    function joinFiles(target, paths) {
        var out = new File(target);
        out.encoding = "BINARY";
        if (!out.open("w")) {
            throw new Error("cannot write " + target);
        }
        try {
            for (var i = 0; i < paths.length; i++) {
                var part = new File(paths[i]);
                part.encoding = "BINARY";
                if (!part.open("r")) {
                    throw new Error("cannot open " + paths[i]);
                }
                try {
                    while (!part.eof) {
                        if (!out.write(part.read(1048576))) {
                            throw new Error("cannot write " + target);
                        }
                    }
                } finally {
                    part.close();
                }
            }
        } finally {
            out.close();
        }
    }

    // A capture of region in strips: each strip a capture of its own into
    // folder/strips/0001, 0002, ..., stopping at the first that fails; then
    // the strips' pixel files joined into folder/source.rgba and
    // folder/selection.mask, and last folder/native-result.json for the whole
    // region. Full-width strips join by appending: a strip's rows are whole
    // rows of the region.
    function captureInStrips(folder, region, options) {
        options = options || {};
        ensureFolder(folder);
        var old = new File(child(folder, RECORD));
        if (old.exists && !old.remove()) {
            throw new Error("cannot remove the earlier record " + old.fsName);
        }
        var strips = stripRegions(region);
        var stripsFolder = new Folder(child(folder, "strips"));
        ensureFolder(stripsFolder);
        var sources = [];
        var masks = [];
        for (var i = 0; i < strips.length; i++) {
            var stripFolder = new Folder(child(stripsFolder, fourDigits(i + 1)));
            try {
                capture(stripFolder, strips[i], options);
            } catch (e) {
                throw new Error("strip " + (i + 1) + " of " + strips.length + ": " + e.message);
            }
            sources.push(child(stripFolder, SOURCE));
            masks.push(child(stripFolder, MASK));
        }
        joinFiles(child(folder, SOURCE), sources);
        joinFiles(child(folder, MASK), masks);
        var width = region.right - region.left;
        var height = region.bottom - region.top;
        var record = new File(child(folder, RECORD));
        record.encoding = "UTF-8";
        if (!record.open("w")) {
            throw new Error("cannot write " + record.fsName);
        }
        try {
            record.write('{"ok":true,"width":' + width + ',"height":' + height + ',"protocol":1}');
        } finally {
            record.close();
        }
        return { folder: folder, width: width, height: height, strips: strips.length };
    }

    // A capture of region, in one piece or in strips as its size needs.
    function captureRegion(folder, region, options) {
        var pixels = (region.right - region.left) * (region.bottom - region.top);
        return pixels > MAX_PIXELS ? captureInStrips(folder, region, options) : capture(folder, region, options);
    }

    function timeStamp() {
        var now = new Date();
        function two(n) {
            return (n < 10 ? "0" : "") + n;
        }
        return now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) + "-" + two(now.getHours()) +
               two(now.getMinutes()) + two(now.getSeconds());
    }

    // The script's own run: the active document, whole, with its selection
    // when it has one, into a new folder inside one the user picks.
    function main() {
        if (app.documents.length == 0) {
            alert("Open a document first.");
            return null;
        }
        var doc = app.activeDocument;
        var parent = Folder.selectDialog("Capture the document into a new folder in:");
        if (parent === null) {
            return null;
        }
        var folder = new Folder(child(parent, "capture-" + timeStamp()));
        try {
            var result = captureRegion(folder, wholeDocument(doc), { selection: hasSelection(doc) });
            alert("Captured " + result.width + " x " + result.height + " pixels into " + folder.fsName +
                  "\nColour: " + colourOf(doc));
            return result;
        } catch (e) {
            alert("The capture failed.\n" + e.message);
            return null;
        }
    }

    return {
        MAX_PIXELS: MAX_PIXELS,
        percentEncode: percentEncode,
        documentSize: documentSize,
        wholeDocument: wholeDocument,
        hasSelection: hasSelection,
        colourOf: colourOf,
        captureRequest: captureRequest,
        capture: capture,
        stripRegions: stripRegions,
        captureInStrips: captureInStrips,
        captureRegion: captureRegion,
        main: main
    };
})();

if (typeof module !== "undefined" && module.exports) {
    module.exports = QuillbrookvantixCapture; // loaded as a library by a JavaScript engine with modules
} else {
    QuillbrookvantixCapture.main();
}
