// Writes the whole page as one HTML file: the site's index.html with its
// style sheet and scripts (the words, fflate, the WebAssembly module, the
// worker, the page) put inline, and a Content-Security-Policy that allows
// exactly those by their SHA-256 hashes instead of 'self'. The file can be
// handed on alone and opened from anywhere, file:// included; it still
// makes no request.
//
//   node one_page.mjs SITE_DIR OUTPUT LICENCE...
//
// The licences of what it holds go into a comment at its end.

import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [siteDir, output, ...licences] = process.argv.slice(2);
if (!siteDir || !output) {
  console.error('usage: node one_page.mjs SITE_DIR OUTPUT [LICENCE...]');
  process.exit(2);
}

const read = (name) => fs.readFileSync(path.join(siteDir, name), 'utf8');
const hash = (text) => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const scriptHashes = [];
const styleHashes = [];

// Text that would end its element early, or start a comment in a script's
// text, cannot go inline as it is.
function inline(name, text, closing) {
  if (new RegExp(`</${closing}|<!--`, 'i').test(text)) {
    throw new Error(`${name} holds "</${closing}" or "<!--": it cannot go inline`);
  }
  return text;
}

let html = read('index.html');
const parts = (html.match(/<script\b|<link\b[^>]*stylesheet/g) ?? []).length;
let replaced = 0;
html = html.replace(/<link rel="stylesheet" href="([^"]+)">/g, (_, name) => {
  const text = inline(name, read(name), 'style');
  styleHashes.push(hash(text));
  replaced += 1;
  return `<style>${text}</style>`;
});
html = html.replace(/<script src="([^"]+)"><\/script>/g, (_, name) => {
  const text = inline(name, read(name), 'script');
  scriptHashes.push(hash(text));
  replaced += 1;
  return `<script>${text}</script>`;
});
if (styleHashes.length === 0 || scriptHashes.length === 0 || replaced !== parts) {
  throw new Error('index.html: not every style sheet and script went inline');
}

const policy = /(<meta http-equiv="Content-Security-Policy"\s+content=")([^"]*)(")/;
if (!policy.test(html)) throw new Error('index.html has no Content-Security-Policy');
html = html.replace(policy, (_, before, content, after) => {
  const rules = content.split(';').map((rule) => rule.trim()).filter(Boolean).map((rule) => {
    const [directive] = rule.split(/\s+/);
    if (directive === 'script-src') return `script-src ${scriptHashes.join(' ')} 'wasm-unsafe-eval'`;
    if (directive === 'style-src') return `style-src ${styleHashes.join(' ')}`;
    return rule;
  });
  if (rules.some((rule) => /'self'/.test(rule))) throw new Error(`a rule still allows 'self': ${rules.join('; ')}`);
  return before + rules.join('; ') + after;
});

const notices = licences.map((file) => fs.readFileSync(file, 'utf8').replaceAll('-->', '- ->'));
if (notices.length > 0) html += `<!--\n${notices.join('\n\n')}\n-->\n`;

fs.writeFileSync(output, html);
console.log(`${output}: ${replaced} parts inline, ${fs.statSync(output).size} bytes`);
