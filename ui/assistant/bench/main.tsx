// The benchmark page. The runner opens it in Chromium and calls the two measurements below; each
// returns plain numbers for the runner to print.

import { createParser } from 'eventsource-parser';
import { useState } from 'react';
import { flushSync } from 'react-dom';
import { median, nextFrame } from '../../foundation/bench/timing';
import { startScreens } from '../../foundation/start';
import { MessageArea } from '../MessageArea';
import '../assistant.css';
import type { ChatEvent } from '../chatStream';
import { EventSplitter } from '../eventSplitter';
import { type Turn, applyChatEvent, buildTurns, pendingTurns } from '../turns';

const SENTENCES = [
  '오늘 점심은 **김밥 한 줄**이면 충분해. ',
  '운동은 스쿼트 3세트만 하자, 무리하지 말고. ',
  '가계부 보니까 이번 주 배달비가 좀 많았어.\n',
  '자세한 건 [여기](https://example.com/guide) 참고해. ',
  '이것도 봐 https://ko.wikipedia.org/wiki/%EA%B9%80%EB%B0%A5. ',
  '그래도 잘하고 있어, 진짜로. ',
];

/** A reply of the given length, cut into pieces of equal size as a model would stream it. */
export function replyPieces(length: number, pieces: number): string[] {
  let text = '';
  for (let i = 0; text.length < length; i++) text += SENTENCES[i % SENTENCES.length];
  text = text.slice(0, length);
  const size = Math.ceil(length / pieces);
  const out: string[] = [];
  for (let at = 0; at < text.length; at += size) out.push(text.slice(at, at + size));
  return out;
}

export function sseChunks(pieces: readonly string[]): string[] {
  return [
    'event: meta\ndata: {"conversationId":"c-bench"}\n\n',
    'event: look\ndata: {"mode":"casual","expression":"praise"}\n\n',
    ...pieces.map((text) => `event: delta\ndata: ${JSON.stringify({ text })}\n\n`),
    'event: done\ndata: {"messageId":"m-bench","provider":"solar","model":"solar-pro"}\n\n',
  ];
}

/** Splitter throughput on one stream, ours and the peer's, runs interleaved so both see the same machine. */
function splitterThroughput(runs: number, repeat: number) {
  const chunks = sseChunks(replyPieces(10_000, 2_000));
  const bytes = new TextEncoder().encode(chunks.join('')).length * repeat;
  const ours: number[] = [];
  const peer: number[] = [];
  let count = 0;
  for (let run = 0; run < runs; run++) {
    let started = performance.now();
    for (let r = 0; r < repeat; r++) {
      const splitter = new EventSplitter();
      for (const chunk of chunks) count += splitter.push(chunk).length;
    }
    ours.push(performance.now() - started);
    started = performance.now();
    for (let r = 0; r < repeat; r++) {
      const parser = createParser({ onEvent: () => count++ });
      for (const chunk of chunks) parser.feed(chunk);
    }
    peer.push(performance.now() - started);
  }
  const mbPerSecond = (ms: number) => bytes / 1e6 / (ms / 1000);
  return { bytes, events: count, oursMBps: mbPerSecond(median(ours)), peerMBps: mbPerSecond(median(peer)) };
}

let setTurns: ((update: (turns: Turn[]) => Turn[]) => void) | null = null;

function Harness() {
  const [turns, set] = useState<Turn[]>([]);
  setTurns = set;
  return (
    <div className="chat chat--compact" style={{ width: 900, height: 700 }}>
      <section className="chat__main">
        <MessageArea
          turns={turns}
          loading={false}
          vocative={null}
          onSuggest={() => {}}
          onDecide={async () => null}
          onRevert={async () => null}
          onForget={async () => null}
        />
      </section>
    </div>
  );
}

const history = buildTurns(
  Array.from({ length: 20 }, (_, i) => ({
    id: `h${i}`,
    role: i % 2 === 0 ? 'user' : 'assistant',
    content: SENTENCES.join('').repeat(2),
    mode: 'casual',
    expression: 'default',
  })),
  [],
  [],
);

/**
 * Applies a streamed reply one piece per frame, as the stream would, and measures each piece's work:
 * the React update and the style and layout it forces. Frame gaps show paints that ran long.
 */
async function streaming(length: number, pieceCount: number) {
  const update = (change: (turns: Turn[]) => Turn[]) => flushSync(() => setTurns?.(change));
  update(() => [...history, ...pendingTurns('긴 답 부탁해')]);
  await nextFrame();
  const events: ChatEvent[] = replyPieces(length, pieceCount).map((text) => ({ type: 'delta', text }));
  const work: number[] = [];
  const gaps: number[] = [];
  let last = await nextFrame();
  for (const event of events) {
    const started = performance.now();
    update((turns) => applyChatEvent(turns, event));
    void document.body.offsetHeight;
    work.push(performance.now() - started);
    const now = await nextFrame();
    gaps.push(now - last);
    last = now;
  }
  const total = work.reduce((sum, ms) => sum + ms, 0);
  const tenth = Math.max(1, Math.floor(work.length / 10));
  const mean = (values: number[]) => values.reduce((sum, ms) => sum + ms, 0) / values.length;
  const frame = median(gaps);
  return {
    pieces: work.length,
    totalMs: total,
    medianMs: median(work),
    p99Ms: [...work].sort((a, b) => a - b)[Math.floor(work.length * 0.99)] ?? NaN,
    maxMs: Math.max(...work),
    over16: work.filter((ms) => ms > 16).length,
    firstTenthMs: mean(work.slice(0, tenth)),
    lastTenthMs: mean(work.slice(-tenth)),
    frameMs: frame,
    longFrames: gaps.filter((gap) => gap > frame * 1.5).length,
  };
}

declare global {
  interface Window {
    bench: { splitterThroughput: typeof splitterThroughput; streaming: typeof streaming };
  }
}

window.bench = { splitterThroughput, streaming };
startScreens(<Harness />);
