// The fixture page's script: it speaks the page protocol and does what the native "command"
// calls ask, answering through the page message "pageMessage".
const bridged = typeof window.setBrowserCallback === "function";
document.title = "bridge:" + (bridged ? "yes" : "no");

function send(value) {
    window.pageMessage(value);
}

const sequence = [];

async function fetchAll(urls) {
    const answers = [];
    for (const url of urls) {
        try {
            const response = await fetch(url);
            answers.push({url, status: response.status,
                          type: response.headers.get("Content-Type"),
                          text: await response.text()});
        } catch (error) {
            answers.push({url, status: -1, type: null, text: String(error)});
        }
    }
    send({fetched: answers});
}

function command(what) {
    switch (what.name) {
    case "hello":
        send({hello: "world", text: document.getElementById("text").textContent});
        break;
    case "registerLate":
        window.setNativeCallback([{late: (value) => send({late: value, kind: typeof value})}]);
        break;
    case "fetch":
        fetchAll(what.urls);
        break;
    case "iframe": {
        const frame = document.createElement("iframe");
        frame.onload = () => send({iframe: typeof frame.contentWindow.setBrowserCallback});
        frame.src = what.url;
        document.body.appendChild(frame);
        break;
    }
    }
}

if (bridged) {
    window.setBrowserCallback(["pageMessage"]);
    window.setNativeCallback([
        {parseJson: (text) => JSON.parse(text)},
        {jsonStringify: (value) => JSON.stringify(value)},
        {command: command},
        {seq: (value) => {
            sequence.push(value);
            if (sequence.length === value.of)
                send({sequence: sequence.map((item) => item.n)});
        }},
    ]);
    send({ready: true});
}
