// Reads {"reference": ISO instant, "phrases": [...]} on standard input and writes, for each phrase,
// chrono-node's results: [{index, text, start, end, startHasHour}] with ISO instants (end null when
// the result is no range). Local times are those of the TZ environment variable.
'use strict';
const fs = require('fs');
const path = require('path');
const chrono = require(path.join(process.argv[2] || __dirname, 'node_modules', 'chrono-node'));

const input = JSON.parse(fs.readFileSync(0, 'utf8'));
const reference = new Date(input.reference);
const out = input.phrases.map((phrase) =>
  chrono.parse(phrase, reference, { forwardDate: true }).map((r) => ({
    index: r.index,
    text: r.text,
    start: r.start.date().toISOString(),
    end: r.end ? r.end.date().toISOString() : null,
    startHasHour: r.start.isCertain('hour'),
  })));
process.stdout.write(JSON.stringify(out));
