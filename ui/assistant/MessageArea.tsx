import {
  type MouseEvent,
  type ReactNode,
  type RefObject,
  memo,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import { Button } from '../foundation/Button';
import { Chip } from '../foundation/Chip';
import { Mascot } from '../foundation/Mascot';
import { openLink } from '../foundation/host';
import { ActionCard } from './ActionCard';
import { MemoryNote } from './MemoryNote';
import type { Decision } from './chatData';
import { splitLinks } from './links';
import { DEFAULT_LOOK, type Look } from './looks';
import type { AssistantTurn, Turn } from './turns';
import type { CardResult } from './useConversation';

export const SUGGESTIONS = ['뭐해', '오늘 운동 뭐 하지?', '야식 먹어도 돼?', '요즘 너무 피곤해'] as const;

/**
 * How many of a conversation's latest turns are drawn, and how many more each press of "earlier" adds.
 * The mini window is hidden, never closed, so its conversation keeps every turn said in it for as long
 * as the app runs; drawing them all would keep their elements, pictures and cards alive and growing.
 */
export const RECENT_TURNS = 40;

export interface TurnHandlers {
  onDecide: (actionId: string, decision: Decision) => CardResult;
  onRevert: (actionId: string) => CardResult;
  onForget: (memoryId: string) => CardResult;
}

export interface MessageAreaProps extends TurnHandlers {
  turns: Turn[];
  loading: boolean;
  /** The greeting's name part, already in its vocative form; null when the user has no nickname. */
  vocative: string | null;
  onSuggest: (text: string) => void;
}

export function MessageArea({ turns, loading, vocative, onSuggest, ...handlers }: MessageAreaProps) {
  const end = useRef<HTMLDivElement>(null);
  const area = useRef<HTMLDivElement>(null);
  const { drawn, earlier, showEarlier } = useRecentTurns(turns, area);
  // Cards are drawn against the clock of the last change to the conversation, never a ticking one.
  const now = useMemo(() => Date.now(), [turns]);

  useEffect(() => {
    const still = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
    end.current?.scrollIntoView({ behavior: still ? 'auto' : 'smooth', block: 'end' });
  }, [turns]);

  useKeptAtEnd(area, end);

  return (
    <div ref={area} className="chat__messages selectable">
      {earlier > 0 ? (
        <div className="chat__earlier">
          <Button variant="weak" onClick={showEarlier}>
            이전 대화 {Math.min(earlier, RECENT_TURNS)}개 더 보기
          </Button>
        </div>
      ) : null}
      {!loading && turns.length === 0 ? (
        <>
          <div className="chat__row">
            <BotBubbleRow look={DEFAULT_LOOK}>
              {vocative ? `${vocative} 왔어? 뭐든 던져봐` : '왔어? 뭐든 던져봐'}
            </BotBubbleRow>
          </div>
          <div className="chat__row chat__chips">
            {SUGGESTIONS.map((text) => (
              <Chip key={text} onClick={() => onSuggest(text)}>
                {text}
              </Chip>
            ))}
          </div>
        </>
      ) : (
        drawn.map((turn) =>
          turn.role === 'user' ? (
            <UserRow key={turn.key} text={turn.text} />
          ) : (
            <AssistantRow key={turn.key} turn={turn} now={turn.actions ? now : 0} {...handlers} />
          ),
        )
      )}
      <div ref={end} className="chat__end" />
    </div>
  );
}

/**
 * The conversation's latest turns, `RECENT_TURNS` more each time the user asks for earlier ones. New
 * turns push the oldest drawn ones out, so what is drawn stays the same size however long the
 * conversation gets; another conversation starts again from its latest turns. Earlier turns appear
 * above what the user reads without moving it.
 */
function useRecentTurns(turns: Turn[], area: RefObject<HTMLDivElement | null>) {
  const first = turns[0]?.key;
  const [span, setSpan] = useState({ first, size: RECENT_TURNS });
  if (span.first !== first) setSpan({ first, size: RECENT_TURNS });
  const start = Math.max(0, turns.length - span.size);
  const drawn = useMemo(() => (start > 0 ? turns.slice(start) : turns), [turns, start]);
  const heightBefore = useRef<number | null>(null);

  useLayoutEffect(() => {
    const element = area.current;
    if (!element || heightBefore.current === null) return;
    element.scrollTop += element.scrollHeight - heightBefore.current;
    heightBefore.current = null;
  }, [span.size, area]);

  function showEarlier() {
    heightBefore.current = area.current?.scrollHeight ?? null;
    setSpan({ first, size: span.size + RECENT_TURNS });
  }

  return { drawn, earlier: start, showEarlier };
}

/**
 * When the area gets shorter (the text box grows by a line, the window is made smaller) while the
 * user is reading its end, the end stays in view instead of sliding under the input.
 */
function useKeptAtEnd(area: RefObject<HTMLDivElement | null>, end: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const element = area.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const endInView = () => {
      const marker = end.current;
      return !marker || marker.getBoundingClientRect().top <= element.getBoundingClientRect().bottom + 1;
    };
    let atEnd = true;
    const handleScroll = () => {
      atEnd = endInView();
    };
    const observer = new ResizeObserver(() => {
      if (atEnd && !endInView()) end.current?.scrollIntoView({ block: 'end' });
    });
    element.addEventListener('scroll', handleScroll, { passive: true });
    observer.observe(element);
    return () => {
      observer.disconnect();
      element.removeEventListener('scroll', handleScroll);
    };
  }, [area, end]);
}

const UserRow = memo(function UserRow({ text }: { text: string }) {
  return (
    <div className="chat__row chat__row--user">
      <div className="bubble bubble--user">{text}</div>
    </div>
  );
});

interface AssistantRowProps extends TurnHandlers {
  turn: AssistantTurn;
  now: number;
}

// Memoised by turn: while a reply streams only its own row is drawn again.
const AssistantRow = memo(function AssistantRow({ turn, now, onDecide, onRevert, onForget }: AssistantRowProps) {
  return (
    <div className="chat__row chat__turn">
      <BotBubbleRow look={turn.look}>
        {turn.text === '' && turn.status === 'typing' ? <TypingDots /> : <LinkedText text={turn.text} />}
      </BotBubbleRow>
      {turn.actions?.map((action) => (
        <ActionCard key={action.id} action={action} now={now} onDecide={onDecide} onRevert={onRevert} />
      ))}
      {turn.memories?.map((memory) => (
        <MemoryNote key={memory.id} memory={memory} onForget={onForget} />
      ))}
    </div>
  );
});

function BotBubbleRow({ look, children }: { look: Look; children: ReactNode }) {
  return (
    <div className="chat__bubble-row">
      <Mascot look={look} variant="avatar" size={36} />
      <div className={look.mode === 'serious' ? 'bubble bubble--bot bubble--serious' : 'bubble bubble--bot'}>
        {children}
      </div>
    </div>
  );
}

function TypingDots() {
  return (
    <span className="typing" role="img" aria-label="느긋이가 입력 중">
      <span className="typing__dot" />
      <span className="typing__dot" />
      <span className="typing__dot" />
    </span>
  );
}

function handleLinkClick(event: MouseEvent<HTMLAnchorElement>) {
  // The web view never navigates away from the screens; the system browser opens the address.
  event.preventDefault();
  openLink(event.currentTarget.getAttribute('href') ?? '');
}

/**
 * The reply's text with its links. Each line is its own block, so while a long reply streams only its
 * last line is laid out again; links never span a line break, so splitting lines first changes nothing.
 */
export function LinkedText({ text }: { text: string }) {
  const lines = text.split('\n');
  // A final line break adds no empty line, as in one pre-wrapped text.
  if (lines.length > 1 && lines.at(-1) === '') lines.pop();
  return (
    <>
      {lines.map((line, index) => (
        <TextLine key={index} text={line} />
      ))}
    </>
  );
}

const TextLine = memo(function TextLine({ text }: { text: string }) {
  const pieces = useMemo(() => splitLinks(text), [text]);
  return (
    <span className="bubble__line">
      {text === ''
        ? <br />
        : pieces.map((piece, index) =>
            piece.kind === 'text' ? (
              piece.text
            ) : (
              <a key={index} className="chat__link selectable" href={piece.href} onClick={handleLinkClick}>
                {piece.text}
              </a>
            ),
          )}
    </span>
  );
});
