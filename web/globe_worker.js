// The globe's worker: draws on the canvas the page handed over (an OffscreenCanvas), so that
// drawing millions of vertices never holds up the page. See GlobeHost in globe.js.
"use strict";

importScripts("globe.js");

const host = new GlobeHost((message) => postMessage(message));
onmessage = (event) => host.handle(event.data);
