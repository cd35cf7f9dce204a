// Game descriptions arrive with the game's own markup: emphasis tags around damage types and key
// words, line breaks, list items, and a few entities. They are shown as short paragraphs with the
// emphasised words in bold, and searched as plain text.

export interface DescriptionRun {
  text: string;
  strong: boolean;
}

/** A paragraph of runs; a line without runs is a gap between paragraphs. */
export type DescriptionLine = DescriptionRun[];

// "<", an optional "/", a name, anything but angle brackets after a word boundary, an optional "/", ">".
const TAG = /<(\/?)([A-Za-z][A-Za-z0-9_-]*)\b[^<>]*?(\/?)>/g;

const EMPHASIS = new Set([
  'keywordmajor',
  'spellname',
  'magicdamage',
  'physicaldamage',
  'truedamage',
  'crit',
  'healing',
  'shield',
  'attention',
  'status',
  'speed',
  'lifesteal',
  'onhit',
  'gold',
  'b',
  'strong',
]);

const ENTITIES: Readonly<Record<string, string>> = {
  '&nbsp;': ' ',
  '&amp;': '&',
  '&lt;': '<',
  '&gt;': '>',
  '&quot;': '"',
  '&#39;': "'",
};
const ENTITY = /&(?:nbsp|amp|lt|gt|quot|#39);/g;

function trimRuns(line: DescriptionLine): DescriptionLine {
  if (line.length === 0) return line;
  const runs = line.map((run) => ({ ...run }));
  runs[0]!.text = runs[0]!.text.replace(/^\s+/, '');
  runs[runs.length - 1]!.text = runs[runs.length - 1]!.text.replace(/\s+$/, '');
  return runs.filter((run) => run.text !== '');
}

/** The description as paragraphs: one per line break or list item, a single gap for any run of blank lines. */
export function descriptionLines(markup: string): DescriptionLine[] {
  const lines: DescriptionLine[] = [[]];
  let depth = 0;

  const addRun = (text: string) => {
    const line = lines[lines.length - 1]!;
    const strong = depth > 0;
    const last = line[line.length - 1];
    if (last && last.strong === strong) last.text += text;
    else line.push({ text, strong });
  };
  const addText = (piece: string) => {
    const text = piece.replace(ENTITY, (entity) => ENTITIES[entity] ?? entity).replace(/\s+/g, ' ');
    if (text !== '') addRun(text);
  };

  let last = 0;
  for (const match of markup.matchAll(TAG)) {
    addText(markup.slice(last, match.index));
    last = match.index + match[0].length;
    const closing = match[1] === '/';
    const name = match[2]!.toLowerCase();
    const selfClosing = match[3] === '/';
    if (name === 'br') {
      lines.push([]);
    } else if (name === 'li' && !closing) {
      lines.push([]);
      addRun('• ');
    } else if (EMPHASIS.has(name)) {
      if (closing) depth = Math.max(0, depth - 1);
      else if (!selfClosing) depth += 1;
    }
  }
  addText(markup.slice(last));

  const tidy: DescriptionLine[] = [];
  for (const line of lines) {
    const runs = trimRuns(line);
    if (runs.length > 0) tidy.push(runs);
    else if (tidy.length > 0 && tidy[tidy.length - 1]!.length > 0) tidy.push([]);
  }
  while (tidy.length > 0 && tidy[tidy.length - 1]!.length === 0) tidy.pop();
  return tidy;
}

/** The description as plain text, for searching: one line per paragraph, an empty line for a gap. */
export function plainText(markup: string): string {
  return descriptionLines(markup)
    .map((line) => line.map((run) => run.text).join('').replace(/ {2,}/g, ' '))
    .join('\n');
}
