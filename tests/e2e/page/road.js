// The road fixture: a page of the tests' own that drives Pellix through the page protocol as a
// user's page would. It reads its road ("road.json", written beside it by the test), runs the
// steps in order, each waiting for the program's replies with a time-out, and last writes its
// verdict into the project's titles, saves the project to a second name and leaves.
//
// A step is an entry of STEPS: `send` sends its messages and waits for what it needs, and may
// note what the test checks afterwards in `record`. Adding a step is adding an entry here and
// its name to the test's road.

// Sized for a machine busy with other builds; the test multiplies them by its time factor
// ("timeFactor" of the road).
let STEP_LIMIT_MS = 60000;
let ANALYSIS_LIMIT_MS = 90000;
let PREVIEW_LIMIT_MS = 90000;
const POLL_MS = 50;

// The three cases of the analysed task, as axial force (N) and moments (N·m), the units the
// program keeps case input in whatever the project shows: well inside the capacity of the
// 300 × 500 section, near it but inside, and far outside it.
const CASES = [
    {fx: 0, myy: -50e3, mzz: 0},
    {fx: 0, myy: -160e3, mzz: 0},
    {fx: 0, myy: -800e3, mzz: 0},
];

// Every page function the program may call; the road waits on some of them.
const PAGE_FUNCTIONS = [
    "setProgramInfo", "setRecentFiles", "snackbar", "setLoading", "setSaveChangesDialog",
    "setFileIdentity", "navigateTo", "setShowIntro", "_sendFile", "setSpecification",
    "setUnitsWithPrecisions", "setMaterialsfromPellix", "setUsedMaterialsfromPellix",
    "setCodeStrings", "setMigrationGradesFlag", "setSections", "setSectionData",
    "setTaskGuidInUI", "setCaseInputs", "setTaskValidity", "setSolverSection",
    "setTaskInteractionMesh", "setTaskPreloadInfo", "setCaseOutput", "clearTaskResults",
    "setProgressStatus", "clearProgressStatus", "setCaseDetails", "setDxfSectionImportResult",
    "setSectionCatalogue", "parseToCoordinates", "setMaterialGrade", "addNewComponent",
];

// Every page message the road may send, and the names of the noise it sends between steps.
const PAGE_MESSAGES = [
    "getProgramInfo", "_new", "_setSection", "_addTask", "sendCaseDefinitions",
    "getResultMesh", "_getCaseDetails", "_createCsv", "saveAsFile", "_open",
    "_importDxfSection", "_print", "_setTitles", "_exitWithoutSaving",
    "_noSuchMessage", "_getClipboardData",
];

// A text sent as it is, not as JSON: the malformed payloads of the noise.
class RawText {
    constructor(text) { this.text = text; }
}

const inbox = [];

function show(text) {
    document.getElementById("step").textContent = text;
}

function note(text) {
    const log = document.getElementById("log");
    log.textContent = (log.textContent + text + "\n").split("\n").slice(-12).join("\n");
}

function send(name, payload) {
    if (payload === undefined)
        window[name]();
    else
        window[name](payload);
}

function pause(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

class StepFailure extends Error {}

/// The first reply to `name` after `from` (an inbox position) for which `test` holds; fails the
/// step after `limit` ms. Answers the reply and its position.
async function reply(name, test = () => true, {from = 0, limit = STEP_LIMIT_MS} = {}) {
    const deadline = Date.now() + limit;
    for (;;) {
        for (let i = from; i < inbox.length; ++i) {
            const entry = inbox[i];
            if (entry.name === name && test(entry.value))
                return {value: entry.value, at: i};
        }
        if (Date.now() > deadline)
            throw new StepFailure(`no "${name}" reply within ${limit / 1000} s`);
        await pause(POLL_MS);
    }
}

/// The snackbar texts of kind "error" since `from`.
function errorsSince(from) {
    return inbox.slice(from).filter((e) => e.name === "snackbar" && e.value && e.value.type === "error")
        .map((e) => e.value.text);
}

/// Waits until the test has written `harness/<what>` beside the page (it does so once it has
/// taken what it needed, e.g. a copy of the print preview).
async function harnessSays(what, limit = STEP_LIMIT_MS) {
    const deadline = Date.now() + limit;
    for (let attempt = 0; ; ++attempt) {
        try {
            const answer = await fetch(`harness/${what}?n=${attempt}`, {cache: "no-store"});
            if (answer.status === 200)
                return;
        } catch (error) {
            // Not there yet.
        }
        if (Date.now() > deadline)
            throw new StepFailure(`the test did not acknowledge "${what}"`);
        await pause(100);
    }
}

async function text(url) {
    const answer = await fetch(url, {cache: "no-store"});
    if (answer.status !== 200)
        throw new StepFailure(`${url}: status ${answer.status}`);
    return answer.text();
}

function expect(condition, why) {
    if (!condition)
        throw new StepFailure(why);
}

const road = {
    example: null,     // the example project, for the section and its first task
    csvOptions: [],    // the CSV export's options, as the test gives them
    filePath: null,    // where "saveAsFile" wrote the project
    record: {},        // what the test checks against the saved file
};

function sectionDefinition() {
    const section = JSON.parse(JSON.stringify(road.example.sections[0]));
    delete section.tasks;
    return section;
}

function taskDefinition() {
    const task = JSON.parse(JSON.stringify(road.example.sections[0].tasks[0]));
    task.cases = [];
    return task;
}

const STEPS = {
    async getProgramInfo() {
        const from = inbox.length;
        send("getProgramInfo");
        const {value} = await reply("setProgramInfo", (v) => typeof v.version === "string", {from});
        road.record.version = value.version;
    },

    async _new() {
        const from = inbox.length;
        send("_new", {saveChangesDialog: false});
        await reply("_sendFile", () => true, {from});
        expect(errorsSince(from).length === 0, `errors: ${errorsSince(from)}`);
    },

    async _setSection() {
        const from = inbox.length;
        send("_setSection", {iSec: 0, definition: sectionDefinition()});
        await reply("setSectionData", (v) => v.iSec === 0, {from});
        expect(errorsSince(from).length === 0, `errors: ${errorsSince(from)}`);
    },

    async _addTask() {
        const from = inbox.length;
        send("_addTask", {iSec: 0, taskDefinition: taskDefinition()});
        await reply("setTaskGuidInUI", (v) => v.iSec === 0 && v.iTask === 0, {from});
    },

    async sendCaseDefinitions() {
        const from = inbox.length;
        send("sendCaseDefinitions", CASES.map((c, i) => ({iSec: 0, iTask: 0, iCase: i,
                                                         x: c.fx, y: c.myy, z: c.mzz})));
        const {value} = await reply("setCaseInputs", (v) => v.iSec === 0 && v.iTask === 0, {from});
        expect(Array.isArray(value.inputs) && value.inputs.length === CASES.length,
               `${value.inputs && value.inputs.length} case inputs for ${CASES.length} cases`);
    },

    async getResultMesh() {
        const from = inbox.length;
        send("getResultMesh", {iSec: 0, iTask: 0});
        const validity = await reply("setTaskValidity", (v) => v.iSec === 0 && v.iTask === 0,
                                     {from, limit: ANALYSIS_LIMIT_MS});
        expect(validity.value.isValid === true, "the task is not valid");
        await reply("setTaskInteractionMesh", (v) => v.iSec === 0 && v.iTask === 0 && v.solutionULS,
                    {from, limit: ANALYSIS_LIMIT_MS});
        // The cases' results come from the analysis thread, in batches.
        const utilisations = {};
        const deadline = Date.now() + ANALYSIS_LIMIT_MS;
        let seen = from;
        while (Object.keys(utilisations).length < CASES.length) {
            const left = deadline - Date.now();
            expect(left > 0, "not every case's results arrived");
            const output = await reply("setCaseOutput", (v) => v.iSec === 0 && v.iTask === 0 &&
                                       Array.isArray(v.results), {from: seen, limit: left});
            seen = output.at + 1;
            for (const result of output.value.results)
                if (typeof result.utilisation === "number")
                    utilisations[result.iCase] = result.utilisation;
        }
        road.record.utilisations = utilisations;
        expect(errorsSince(from).length === 0, `errors: ${errorsSince(from)}`);
    },

    async _getCaseDetails() {
        const from = inbox.length;
        send("_getCaseDetails", {iSec: 0, iTask: 0, iCase: 2});
        const {value} = await reply("setCaseDetails", (v) => v.caseDetails && v.caseDetails.iCase === 2,
                                    {from});
        expect(value.caseDetails.ULS !== undefined, "the case details have no ULS part");
    },

    async _createCsv() {
        const from = inbox.length;
        // The test builds the CSV it expects with the same options.
        send("_createCsv", {iSec: 0, iTask: 0, casesArray: [0, 1, 2],
                            exportOptions: road.csvOptions});
        await harnessSays("csv");
        expect(errorsSince(from).length === 0, `errors: ${errorsSince(from)}`);
    },

    async saveAsFile() {
        const from = inbox.length;
        send("saveAsFile", {});
        const {value} = await reply("setFileIdentity", (v) => typeof v.filePath === "string" &&
                                    v.filePath.length > 0, {from});
        await reply("snackbar", (v) => v.text === "File saved!", {from});
        road.filePath = value.filePath;
    },

    async _open() {
        expect(road.filePath, "no file was saved to open");
        const from = inbox.length;
        send("_open", {file: road.filePath, saveChangesDialog: false});
        const {value} = await reply("_sendFile", () => true, {from});
        await reply("snackbar", (v) => v.text === "File opened!", {from});
        const sections = value.sections || [];
        expect(sections.length === 1, `${sections.length} sections came back`);
        const tasks = sections[0].tasks || [];
        expect(tasks.length === 1, `${tasks.length} tasks came back`);
        expect((tasks[0].cases || []).length === CASES.length,
               `${(tasks[0].cases || []).length} cases came back`);
        const components = (sections[0].components || []).length;
        expect(components === road.example.sections[0].components.length,
               `${components} components came back`);
    },

    async _importDxfSection() {
        const from = inbox.length;
        send("_importDxfSection", {content: await text("ezdxf_section_mm.dxf")});
        const {value} = await reply("setDxfSectionImportResult", () => true, {from});
        expect(value.success === true, `the import failed: ${JSON.stringify(value.diagnostics)}`);
        road.record.dxfPerimeterPoints = value.perimeter.length;
    },

    async _print() {
        send("_print", {printOrigin: "case_report"});
        await harnessSays("pdf", PREVIEW_LIMIT_MS);
    },
};

// Between steps of a noisy road: a malformed payload, an unknown name and a member of the wrong
// type, then a request whose answer shows that all three were handled.
async function noise() {
    const from = inbox.length;
    send("_setSection", new RawText('{"iSec": 0, "definition": {"name": '));
    send("_noSuchMessage", {iSec: 0});
    send("_getClipboardData", {index: "first"});
    send("getProgramInfo");
    await reply("setProgramInfo", () => true, {from});
}

async function finish(verdict) {
    show(`Pellix road fixture: ${verdict.passed ? "passed" : "FAILED"}; saving and leaving`);
    const details = JSON.stringify({passed: verdict.passed, steps: verdict.steps,
                                    failure: verdict.failure, record: road.record});
    const from = inbox.length;
    send("_setTitles", {jobTitle: verdict.passed ? "road: pass" : "road: fail",
                        subTitle: details, calcHeading: "", jobNumber: "", initials: ""});
    send("saveAsFile", {});
    try {
        await reply("snackbar", (v) => v.text === "File saved!" || v.text === "File not saved",
                    {from});
    } catch (error) {
        note(String(error));
    }
    send("_exitWithoutSaving", {});
}

async function run() {
    const verdict = {passed: false, steps: [], failure: null};
    try {
        const plan = JSON.parse(await text("road.json"));
        const factor = typeof plan.timeFactor === "number" && plan.timeFactor >= 1 ? plan.timeFactor : 1;
        STEP_LIMIT_MS *= factor;
        ANALYSIS_LIMIT_MS *= factor;
        PREVIEW_LIMIT_MS *= factor;
        road.example = JSON.parse(await text("example.pxs"));
        road.csvOptions = plan.csvOptions || [];
        for (const name of plan.steps) {
            const step = STEPS[name];
            expect(step, `the road names an unknown step "${name}"`);
            show(`Pellix road fixture: step ${verdict.steps.length + 1} of ${plan.steps.length}: ${name}`);
            await step();
            verdict.steps.push(name);
            note(`${name}: done`);
            if (plan.noise)
                await noise();
        }
        verdict.passed = true;
    } catch (error) {
        verdict.failure = `after [${verdict.steps.join(", ")}]: ${error.message || error}`;
        note(verdict.failure);
    }
    await finish(verdict);
}

if (typeof window.setBrowserCallback === "function") {
    window.setBrowserCallback(PAGE_MESSAGES);
    const receive = (name) => (value) => { inbox.push({name, value}); };
    window.setNativeCallback([
        {parseJson: (text) => JSON.parse(text)},
        {jsonStringify: (value) => (value instanceof RawText ? value.text : JSON.stringify(value))},
        ...PAGE_FUNCTIONS.map((name) => ({[name]: receive(name)})),
    ]);
    run();
} else {
    show("Pellix road fixture: no bridge to the program");
}
