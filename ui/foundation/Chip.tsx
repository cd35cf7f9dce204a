import { useRef, type ComponentPropsWithRef, type KeyboardEvent, type ReactNode } from 'react';
import { cx } from './classes';

export interface ChipProps extends Omit<ComponentPropsWithRef<'button'>, 'type'> {
  /** Set for a toggle: the chip shows and announces whether it is on. Leave out for plain chips. */
  active?: boolean;
}

/** A pill button: a toggle, a suggestion or a small dialog button such as "닫기". */
export function Chip({ active, className, ...rest }: ChipProps) {
  return (
    <button
      {...rest}
      type="button"
      className={cx('chip', active && 'is-active', className)}
      aria-pressed={active}
    />
  );
}

export interface ChipTab<T extends string> {
  id: T;
  label: ReactNode;
}

export interface ChipTabsProps<T extends string> {
  tabs: ReadonlyArray<ChipTab<T>>;
  selected: T;
  onSelect: (id: T) => void;
  /** What the row of tabs is for, read out by assistive technology. */
  label: string;
  className?: string;
}

/**
 * A row of chips acting as tabs. Only the selected tab is in the tab order; the arrow keys, Home and
 * End move between tabs and select them, as tab rows do on the desktop.
 */
export function ChipTabs<T extends string>({ tabs, selected, onSelect, label, className }: ChipTabsProps<T>) {
  const buttons = useRef(new Map<T, HTMLButtonElement>());

  function handleKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    const index = tabs.findIndex((tab) => tab.id === selected);
    const last = tabs.length - 1;
    const next =
      event.key === 'ArrowRight' ? (index >= last ? 0 : index + 1)
      : event.key === 'ArrowLeft' ? (index <= 0 ? last : index - 1)
      : event.key === 'Home' ? 0
      : event.key === 'End' ? last
      : null;
    const tab = next === null ? undefined : tabs[next];
    if (!tab) return;
    event.preventDefault();
    onSelect(tab.id);
    buttons.current.get(tab.id)?.focus();
  }

  return (
    <div role="tablist" aria-label={label} className={cx('chip-row', className)} onKeyDown={handleKeyDown}>
      {tabs.map((tab) => {
        const isSelected = tab.id === selected;
        return (
          <button
            key={tab.id}
            ref={(element) => {
              if (element) buttons.current.set(tab.id, element);
              else buttons.current.delete(tab.id);
            }}
            type="button"
            role="tab"
            aria-selected={isSelected}
            tabIndex={isSelected ? 0 : -1}
            className={cx('chip', isSelected && 'is-active')}
            onClick={() => onSelect(tab.id)}
          >
            {tab.label}
          </button>
        );
      })}
    </div>
  );
}
