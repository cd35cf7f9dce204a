// The benchmark page. The runner opens it in Chromium and calls the measurements below; each returns
// plain numbers (milliseconds) for the runner to print.

import { indexAugments, rankAugments, toAugmentEntry, type AugmentEntry } from '../augments';
import { indexChampions, rankChampions, type ChampionEntry } from '../champions';
import { descriptionLines } from '../markup';
import { searchKey } from '../search';

// A reproducible stream of numbers, so every run measures the same data.
function random(seed: number) {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

const SYLLABLES = '가나다라마바사아자차카타파하리스트이즈얼렌크로모드비에오공누와윌럼프박사징카';
const EFFECTS = ['치명타 확률', '공격 속도', '이동 속도', '체력 회복', '보호막', '마법 피해', '물리 피해', '스킬 가속', '둔화', '기절'];

function nameOf(next: () => number, length: number): string {
  let name = '';
  for (let i = 0; i < length; i++) name += SYLLABLES[Math.floor(next() * SYLLABLES.length)];
  return name;
}

function catalogue(count: number): ChampionEntry[] {
  const next = random(7);
  return Array.from({ length: count }, (_, i) => {
    const name = nameOf(next, 2 + Math.floor(next() * 3));
    return { id: `c${i}`, key: `Champ${i}`, name, nameEn: `Champion ${name.length}${i}` };
  });
}

function dictionary(count: number): AugmentEntry[] {
  const next = random(11);
  return Array.from({ length: count }, (_, i) => {
    const effect = EFFECTS[i % EFFECTS.length]!;
    const other = EFFECTS[(i * 7) % EFFECTS.length]!;
    const desc = `<mainText>${effect}이 <keywordMajor>${10 + (i % 40)}%</keywordMajor> 증가합니다.<br>적에게 <magicDamage>${other}</magicDamage>를 입히면 ${
      3 + (i % 5)
    }초 동안 <status>${other}</status> 효과를 얻습니다.</mainText>`;
    return toAugmentEntry({ id: i, name: `${nameOf(next, 2)}의 ${nameOf(next, 2 + (i % 2))}`, desc, tier: 1 + (i % 5), popular: (i * 37) % 100 })!;
  });
}

// The longest description the screens meet is a spell or an item with a list of effects; this one is
// longer than any of them, with every kind of tag and entity.
function longestDescription(): string {
  const item = (n: number) =>
    `<li><keywordMajor>효과 ${n}</keywordMajor>: 기본 공격이 <physicalDamage>${n * 10} 물리 피해</physicalDamage>와 <magicDamage>${n * 5}&nbsp;마법 피해</magicDamage>를 입히고 <status>둔화</status>시킵니다.</li>`;
  return `<mainText><stats>공격력 60<br>치명타 확률 25%</stats><br><br>${Array.from({ length: 12 }, (_, i) => item(i + 1)).join('')}<br><rules>같은 효과는 &quot;한 번&quot;만 적용됩니다 &amp; 쌓이지 않습니다.</rules></mainText>`;
}

function quantile(values: number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))] ?? NaN;
}

/**
 * Times `work` on every input, `rounds` times, after one round that compiles it. Each input runs
 * `repeat` times in a row and counts their mean, since the browser's clock only tells tenths of a
 * millisecond apart. Answers the median and the 95th percentile over all inputs and rounds.
 */
function timePer<T>(inputs: readonly T[], rounds: number, work: (input: T) => unknown, repeat = 20) {
  let sink = 0;
  const times: number[] = [];
  for (let round = -1; round < rounds; round++) {
    for (const input of inputs) {
      const started = performance.now();
      for (let i = 0; i < repeat; i++) {
        const result = work(input);
        sink += Array.isArray(result) ? result.length : 1;
      }
      if (round >= 0) times.push((performance.now() - started) / repeat);
    }
  }
  return { medianMs: quantile(times, 0.5), p95Ms: quantile(times, 0.95), sink };
}

/** Every prefix of what a user types, as one keystroke each. */
function keystrokes(words: readonly string[]): string[] {
  return words.flatMap((word) => Array.from({ length: word.length }, (_, i) => word.slice(0, i + 1)));
}

function picker(count: number, rounds: number) {
  const index = indexChampions(catalogue(count));
  return timePer(keystrokes(['이즈리얼', 'ㅇㅈㄹ', 'champion 1', '누누와 윌럼프', '박사']), rounds, (query) => rankChampions(query, index));
}

function augments(count: number, rounds: number) {
  const index = indexAugments(dictionary(count));
  const ours = timePer(keystrokes(['ㅎㅂㄷㄴ', '치명타 회복', '가나', '보호막 둔화 기절']), rounds, (query) => rankAugments(query, index, 10));
  // The least any search must do: one pass over the names' keys looking for the typed key.
  const floor = timePer(keystrokes(['ㅎㅂㄷㄴ', '치명타 회복', '가나', '보호막 둔화 기절']), rounds, (query) => {
    const key = searchKey(query);
    return index.filter((item) => item.nameKey.includes(key));
  });
  return { ...ours, floorMs: floor.medianMs };
}

function markup(rounds: number) {
  const text = longestDescription();
  return { ...timePer([text], rounds, descriptionLines, 50), length: text.length };
}

declare global {
  interface Window {
    gameBench: { picker: typeof picker; augments: typeof augments; markup: typeof markup };
  }
}

window.gameBench = { picker, augments, markup };
