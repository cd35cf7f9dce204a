#!/usr/bin/env node
// Writes one-case JUnit files for build steps, and adds up every JUnit file of a test run into the
// summary line the test command ends with.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [command, ...args] = process.argv.slice(2);

const unescapeXml = (text) =>
  text
    .replace(/<!\[CDATA\[([\s\S]*?)\]\]>/g, '$1')
    .replace(/&(lt|gt|quot|apos|amp|#(\d+)|#x([0-9a-fA-F]+));/g, (_, name, dec, hex) =>
      dec ? String.fromCodePoint(Number(dec)) : hex ? String.fromCodePoint(parseInt(hex, 16)) : { lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' }[name],
    );

// The failure's own lines: the message and body of <failure>/<error>, then what the case printed
// (CTest puts a failing test's output in <system-out>), cut to the last lines so one runaway log
// cannot hide the others.
function failureText(body) {
  const parts = [];
  for (const m of body.matchAll(/<(failure|error)\b([^>]*?)(?:\/>|>([\s\S]*?)<\/\1>)/g)) {
    const message = /\bmessage="([^"]*)"/.exec(m[2])?.[1];
    if (message) parts.push(unescapeXml(message));
    if (m[3]) parts.push(unescapeXml(m[3]));
  }
  for (const m of body.matchAll(/<system-(?:out|err)>([\s\S]*?)<\/system-(?:out|err)>/g)) parts.push(unescapeXml(m[1]));
  const lines = parts.join('\n').split('\n').filter((line) => line.trim() !== '');
  return pickFailureLines(lines).map((line) => `    ${line}`).join('\n');
}

// GoogleTest prints each failure as a block from "file:line: Failure" to "[  FAILED  ] Case"; a test
// binary's output holds many passing cases around them, so only those blocks are shown. Any other
// output is shown by its last lines.
function pickFailureLines(lines) {
  const blocks = [];
  for (let i = 0; i < lines.length; i += 1) {
    if (!/: Failure$/.test(lines[i])) continue;
    let end = i + 1;
    while (end < lines.length && !/^\[  FAILED  \]/.test(lines[end]) && !/: Failure$/.test(lines[end])) end += 1;
    const block = lines.slice(i, Math.min(end + 1, lines.length));
    blocks.push(...(block.length > 40 ? [...block.slice(0, 39), '…'] : block));
  }
  if (blocks.length > 0) return blocks;
  const keep = 60;
  return lines.length > keep ? ['…', ...lines.slice(-keep)] : lines;
}

const escapeXml = (text) =>
  text.replace(/[<>&"]/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;' })[c]);

if (command === 'case') {
  const [file, name, outcome, seconds, logFile] = args;
  const failure =
    outcome === 'pass' ? '' : `<failure message="${escapeXml(name)} failed">${escapeXml(logFile ? readFileSync(logFile, 'utf8').slice(-20000) : '')}</failure>`;
  writeFileSync(
    file,
    `<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="${escapeXml(name)}" tests="1" failures="${failure ? 1 : 0}">` +
      `<testcase name="${escapeXml(name)}" time="${seconds}">${failure}</testcase></testsuite>\n`,
  );
} else if (command === 'summary') {
  const [dir] = args;
  let passed = 0;
  let failed = 0;
  const failures = [];
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.xml')).sort()) {
    const xml = readFileSync(join(dir, file), 'utf8');
    // Each <testcase> is one case; it failed when its body holds <failure> or <error>, and a skipped
    // case counts as neither.
    for (const match of xml.matchAll(/<testcase\b([^>]*?)(\/>|>([\s\S]*?)<\/testcase>)/g)) {
      const body = match[3] ?? '';
      if (/<skipped\b/.test(body)) continue;
      if (/<(failure|error)\b/.test(body)) {
        failed += 1;
        const name = unescapeXml(/\bname="([^"]*)"/.exec(match[1])?.[1] ?? '?');
        const suite = unescapeXml(/\bclassname="([^"]*)"/.exec(match[1])?.[1] ?? '');
        const title = suite && suite !== name ? `${suite} › ${name}` : name;
        failures.push({ title: `${file}: ${title}`, text: failureText(body) });
      } else {
        passed += 1;
      }
    }
  }
  for (const { title, text } of failures) {
    console.log(`FAILED ${title}`);
    if (text) console.log(text);
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed > 0 || passed === 0 ? 1 : 0);
} else {
  console.error('usage: junit.mjs case FILE NAME pass|fail SECONDS [LOG] | summary DIR');
  process.exit(2);
}
