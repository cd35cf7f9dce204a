import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { Button } from '../foundation/Button';
import { Chip } from '../foundation/Chip';
import { Card } from '../foundation/frames';
import {
  PLATFORM_LABELS,
  PLATFORMS,
  TITLE_MAX,
  WEEKDAY_LABELS,
  WEEKDAYS,
  webtoonRow,
  type Platform,
  type Webtoon,
  type WebtoonForm,
} from './webtoons';

export interface WebtoonFormCardProps {
  /** The webtoon being edited; the fields start from it. Null: a new webtoon. */
  editing: Webtoon | null;
  /** Saves the values; true once saved, false when it failed (the page shows why). */
  onSave: (form: WebtoonForm) => Promise<boolean>;
  onCancel: () => void;
  /** Puts the keyboard focus in the title field when the card appears (an edit has just begun). */
  focusOnMount?: boolean;
}

const EMPTY = { title: '', days: [] as string[], url: '' };

/**
 * The card that adds a webtoon or edits one. The page gives it a new key whenever editing begins,
 * switches to another webtoon or ends, so its fields start afresh from `editing` each time.
 */
export function WebtoonFormCard({ editing, onSave, onCancel, focusOnMount = false }: WebtoonFormCardProps) {
  const [title, setTitle] = useState(editing?.title ?? EMPTY.title);
  const [days, setDays] = useState<string[]>(() => (editing ? [...editing.days] : EMPTY.days));
  const [platform, setPlatform] = useState<Platform>(editing?.platform ?? 'naver');
  const [url, setUrl] = useState(editing?.url ?? EMPTY.url);
  const [busy, setBusy] = useState(false);
  const form = useRef<HTMLFormElement>(null);
  const titleField = useRef<HTMLInputElement>(null);
  const messageId = useId();

  // Only when the card appears: later renders leave the focus where the user put it.
  const [focusAtFirst] = useState(focusOnMount);
  useEffect(() => {
    if (focusAtFirst) titleField.current?.focus();
  }, [focusAtFirst]);

  const values: WebtoonForm = { title, days, platform, url };
  const checked = webtoonRow(values);
  const problem = checked.ok ? null : checked.message;
  // Half-filled forms are not scolded: the message waits until the title and a day are there, or an
  // address has been typed.
  const shown =
    problem !== null && ((title.trim() !== '' && days.length > 0) || url.trim() !== '') ? problem : null;

  function toggleDay(day: string) {
    setDays((current) => (current.includes(day) ? current.filter((d) => d !== day) : [...current, day]));
  }

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy || problem !== null) return;
    setBusy(true);
    const saved = await onSave(values);
    setBusy(false);
    if (saved && !editing) {
      setTitle('');
      setDays([]);
      setUrl('');
    }
    // The button was disabled while saving, which dropped the keyboard focus; the title field is where
    // the next webtoon (or the fix after a failure) begins. Focus moved out of the form stays put.
    const active = document.activeElement;
    if (!active || active === document.body || form.current?.contains(active)) titleField.current?.focus();
  }

  return (
    <Card className="webtoon-form">
      <form ref={form} className="webtoon-form__rows" onSubmit={handleSubmit} aria-label={editing ? '웹툰 고치기' : '웹툰 추가'}>
        <div className="webtoon-form__row">
          <input
            ref={titleField}
            className="field__input webtoon-form__title"
            aria-label="제목"
            placeholder="제목 (예: 화산귀환)"
            maxLength={TITLE_MAX}
            autoComplete="off"
            value={title}
            onChange={(event) => setTitle(event.target.value)}
          />
          <select
            className="field__input webtoon-form__platform"
            aria-label="플랫폼"
            value={platform}
            onChange={(event) => setPlatform(PLATFORMS.find((p) => p === event.target.value) ?? 'naver')}
          >
            {PLATFORMS.map((p) => (
              <option key={p} value={p}>
                {PLATFORM_LABELS[p]}
              </option>
            ))}
          </select>
        </div>
        <div className="chip-row webtoon-form__days" role="group" aria-label="연재 요일">
          {WEEKDAYS.map((day) => (
            <Chip key={day} active={days.includes(day)} onClick={() => toggleDay(day)}>
              {WEEKDAY_LABELS[day]}
            </Chip>
          ))}
        </div>
        <div className="webtoon-form__row">
          <input
            className="field__input webtoon-form__url"
            aria-label="작품 주소"
            placeholder="작품 주소 (선택, 눌러서 바로 열기용)"
            inputMode="url"
            autoComplete="off"
            spellCheck={false}
            value={url}
            onChange={(event) => setUrl(event.target.value)}
          />
          {editing ? (
            <Button variant="weak" onClick={onCancel} disabled={busy}>
              취소
            </Button>
          ) : null}
          <Button
            type="submit"
            busy={busy}
            disabled={problem !== null}
            aria-describedby={shown !== null ? messageId : undefined}
          >
            {editing ? '고치기' : '추가'}
          </Button>
        </div>
        <p className="field__error webtoon-form__message" id={messageId} aria-live="polite">
          {shown}
        </p>
      </form>
    </Card>
  );
}
