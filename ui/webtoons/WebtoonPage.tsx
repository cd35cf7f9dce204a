import { useCallback, useRef, useState } from 'react';
import { todayKey } from '../foundation/days';
import { ErrorLine } from '../foundation/Field';
import { Card, LoadingLine } from '../foundation/frames';
import { serviceMessage } from '../foundation/serviceErrors';
import { useWebtoonList } from './useWebtoonList';
import { addWebtoon, deleteWebtoon, loadWebtoons, setWebtoonStatus, updateWebtoon } from './webtoonData';
import { WebtoonFormCard } from './WebtoonFormCard';
import { WebtoonWeek } from './WebtoonWeek';
import { weekdayOf, type Webtoon, type WebtoonForm, type WebtoonStatus, type WeekdayKey } from './webtoons';
import './webtoons.css';

/** What the webtoon screen asks of the service; the page passes the real calls, tests their stand-ins. */
export interface WebtoonCalls {
  load(): Promise<Webtoon[]>;
  add(form: WebtoonForm): Promise<void>;
  update(id: string, form: WebtoonForm): Promise<void>;
  setStatus(id: string, status: WebtoonStatus): Promise<void>;
  remove(id: string): Promise<void>;
}

const SERVICE_CALLS: WebtoonCalls = {
  load: loadWebtoons,
  add: addWebtoon,
  update: updateWebtoon,
  setStatus: setWebtoonStatus,
  remove: deleteWebtoon,
};

export default function WebtoonPage() {
  return <WebtoonScreen calls={SERVICE_CALLS} />;
}

export interface WebtoonScreenProps {
  calls: WebtoonCalls;
  /** Today's weekday; taken from the device's clock when the page opens unless given. */
  today?: WeekdayKey;
}

export function WebtoonScreen({ calls, today: givenToday }: WebtoonScreenProps) {
  const [today] = useState<WeekdayKey>(() => givenToday ?? weekdayOf(todayKey()));
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<Webtoon | null>(null);
  // Set when an edit begins, so the form that appears for it takes the keyboard focus.
  const [focusForm, setFocusForm] = useState(false);
  // Counts the edits begun: pressing "고치기" again, even on the same webtoon, starts the fields afresh.
  const [edits, setEdits] = useState(0);
  const { list, reload } = useWebtoonList(calls.load, setError);
  const page = useRef<HTMLDivElement>(null);

  /** Runs a change: clears the error line, makes the change, reads the list again. True on success. */
  const change = useCallback(
    async (run: () => Promise<void>): Promise<boolean> => {
      setError(null);
      try {
        await run();
      } catch (failure) {
        setError(serviceMessage(failure) ?? '하지 못했어요');
        return false;
      }
      await reload();
      return true;
    },
    [reload],
  );

  /** When the change took the focus away with the element that had it, puts it on the webtoon's row. */
  function focusRow(id: string, part: string) {
    const active = document.activeElement;
    if (active && active !== document.body) return;
    page.current?.querySelector<HTMLElement>(`[data-webtoon-id="${CSS.escape(id)}"] ${part}`)?.focus();
  }

  function focusEditButton(id: string) {
    page.current?.querySelector<HTMLElement>(`[data-webtoon-id="${CSS.escape(id)}"] .webtoon-row__edit`)?.focus();
  }

  function handleEdit(webtoon: Webtoon) {
    setEditing(webtoon);
    setFocusForm(true);
    setEdits((count) => count + 1);
  }

  function handleCancel() {
    const id = editing?.id;
    setEditing(null);
    setFocusForm(false);
    // Back to the row the edit began from.
    if (id !== undefined) focusEditButton(id);
  }

  async function handleSave(form: WebtoonForm): Promise<boolean> {
    if (editing === null) return change(() => calls.add(form));
    const id = editing.id;
    const saved = await change(() => calls.update(id, form));
    if (saved) {
      setEditing(null);
      setFocusForm(false);
      focusEditButton(id);
    }
    return saved;
  }

  async function handleStatus(webtoon: Webtoon, status: WebtoonStatus) {
    await change(() => calls.setStatus(webtoon.id, status));
    // A row that changed between reading and resting moved to another card.
    focusRow(webtoon.id, '.webtoon-row__status');
  }

  async function handleDelete(webtoon: Webtoon) {
    const deleted = await change(() => calls.remove(webtoon.id));
    if (deleted && editing?.id === webtoon.id) {
      setEditing(null);
      setFocusForm(false);
    }
  }

  return (
    <div ref={page} className="page webtoons">
      <header className="page__header">
        <h1 className="page__title">웹툰</h1>
        <p className="page__sub">
          넣어 둔 웹툰은 그 요일 아침 리포트에 나와요. 채팅에서 "오늘 뭐 봐?"라고 물어도 돼요
        </p>
      </header>
      {error !== null ? <ErrorLine className="webtoons__error">{error}</ErrorLine> : null}
      <WebtoonFormCard
        key={editing ? `edit:${edits}` : 'new'}
        editing={editing}
        onSave={handleSave}
        onCancel={handleCancel}
        focusOnMount={focusForm}
      />
      {list === null ? (
        error === null ? <LoadingLine className="webtoons__loading" /> : null
      ) : list.length === 0 ? (
        <Card className="webtoons__empty">
          <p className="interest__empty">아직 넣은 웹툰이 없어요. 위에서 제목과 연재 요일을 골라 추가해 주세요</p>
        </Card>
      ) : (
        <WebtoonWeek list={list} today={today} onStatus={handleStatus} onEdit={handleEdit} onDelete={handleDelete} />
      )}
    </div>
  );
}
